#pragma once
// The names the Gateway gives installed packages, and the install step's screen of a source
// folder's raw names: a folder holds thousands of packages, and only the staged ones and those
// whose names may change are decoded and looked at.
#include <QString>

#include <optional>

namespace vx::gateway {

// The final name of an installed package in the folder of source recordId: its base name upper
// case when the id read as a number is above 6, else lower case, and ".KV"; nothing when the id
// is no number.
std::optional<QString> normalisedPackageName(const QString& fileName, const QString& recordId);
// True when fileName ("*.KV", plain ASCII) is already the name normalisedPackageName gives it for
// an id that asks for upper (or else lower) case; false for any name it cannot judge.
bool isNormalPackageName(const QString& fileName, bool upper);

// The package names of one source's folder as the install step sees them.
class PackageNameRules {
public:
    explicit PackageNameRules(const QString& recordId);
    // False when the source's id is no number: no name is changed.
    bool renames() const { return m_renames; }
    // Names are normalised to upper case (else lower case).
    bool upper() const { return m_upper; }
    // Whether a raw name from the folder's listing may be a staged package or a package to
    // rename: hidden files never are.
    bool maybeWanted(const char* name) const;

private:
    bool m_renames = false;
    bool m_upper = false;
};

} // namespace vx::gateway
