#pragma once
// Where the update engine reads and writes its settings. The Viewer keeps them through its
// registry routines; the Gateway brings its own source (its registry component).
#include <QString>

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

// The Viewer's settings: its registry key through the registry routines. A value stored with
// another type reads as the fallback.
class ViewerRegistrySettings : public UpdateSettings {
public:
    bool readBool(const QString& section, const QString& name, bool fallback) const override;
    qint32 readInteger(const QString& section, const QString& name, qint32 fallback) const override;
    QString readString(const QString& section, const QString& name, const QString& fallback) const override;
    void writeBool(const QString& section, const QString& name, bool value) override;
    void writeString(const QString& section, const QString& name, const QString& value) override;
    double readFloat(const QString& section, const QString& name, double fallback) const override;
    void writeFloat(const QString& section, const QString& name, double value) override;
    void writeInteger(const QString& section, const QString& name, qint32 value) override;
    void deleteValue(const QString& section, const QString& name) override;
};

} // namespace vx
