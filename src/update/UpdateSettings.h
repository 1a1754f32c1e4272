#pragma once
// Where the update engine reads and writes its settings. The Viewer keeps them through its
// registry routines; the Gateway brings its own source (its registry component).
#include "common/RegUtils.h"

#include <QString>

#include <exception>

namespace vx {

class UpdateSettings {
public:
    virtual ~UpdateSettings() = default;
    virtual bool readBool(const QString& section, const QString& name, bool fallback) const = 0;
    virtual qint32 readInteger(const QString& section, const QString& name, qint32 fallback) const = 0;
    virtual QString readString(const QString& section, const QString& name, const QString& fallback) const = 0;
    virtual void writeBool(const QString& section, const QString& name, bool value) = 0;
    virtual void writeString(const QString& section, const QString& name, const QString& value) = 0;
    // Floats, integers and deletion; a source without typed values keeps them as texts.
    virtual double readFloat(const QString& section, const QString& name, double fallback) const;
    virtual void writeFloat(const QString& section, const QString& name, double value);
    virtual void writeInteger(const QString& section, const QString& name, qint32 value);
    virtual void deleteValue(const QString& section, const QString& name);
};

// Writes the warning of a value that could not be read.
void logUnreadableSetting(const QString& section, const QString& name, const std::exception& e);
// Writes the debug line of a value whose deletion failed.
void logUndeletedSetting(const QString& section, const QString& name, const std::exception& e);

// The settings of a store that has the registry component's typed calls (ReadBool ... DeleteValue).
// forgiving: a value that cannot be read gives the fallback (logged), a failed deletion is logged
// and swallowed; otherwise the store's errors reach the caller.
template <class Store, bool forgiving = false> class StoreSettings : public UpdateSettings {
public:
    bool readBool(const QString& section, const QString& name, bool fallback) const override {
        return read(section, name, fallback, [&] { return m_store.ReadBool(section, name, fallback); });
    }
    qint32 readInteger(const QString& section, const QString& name, qint32 fallback) const override {
        return read(section, name, fallback, [&] { return m_store.ReadInteger(section, name, fallback); });
    }
    QString readString(const QString& section, const QString& name, const QString& fallback) const override {
        return read(section, name, fallback, [&] { return m_store.ReadString(section, name, fallback); });
    }
    double readFloat(const QString& section, const QString& name, double fallback) const override {
        return read(section, name, fallback, [&] { return m_store.ReadFloat(section, name, fallback); });
    }
    void writeBool(const QString& section, const QString& name, bool value) override {
        m_store.WriteBool(section, name, value);
    }
    void writeString(const QString& section, const QString& name, const QString& value) override {
        m_store.WriteString(section, name, value);
    }
    void writeFloat(const QString& section, const QString& name, double value) override {
        m_store.WriteFloat(section, name, value);
    }
    void writeInteger(const QString& section, const QString& name, qint32 value) override {
        m_store.WriteInteger(section, name, value);
    }
    void deleteValue(const QString& section, const QString& name) override {
        if constexpr (forgiving) {
            try {
                m_store.DeleteValue(section, name);
            } catch (const std::exception& e) {
                logUndeletedSetting(section, name, e);
            }
        } else {
            m_store.DeleteValue(section, name);
        }
    }

protected:
    Store m_store;

private:
    template <class T, class F> T read(const QString& section, const QString& name, const T& fallback, F get) const {
        if constexpr (forgiving) {
            try {
                return get();
            } catch (const std::exception& e) {
                logUnreadableSetting(section, name, e);
                return fallback;
            }
        } else {
            return get();
        }
    }
};

// The Viewer's settings: its registry key through the registry routines. A value stored with
// another type reads as the fallback.
class ViewerRegistrySettings : public StoreSettings<RegRoutines, true> {};

} // namespace vx
