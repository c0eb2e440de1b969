// The agent's schema folder setting in the real registry, laid out by the Windows tests.
// Never overwrites a setting it did not create, and removes the key it created when it goes.
#pragma once

#include <windows.h>

#include <string>

namespace qvtest::win32 {

// The key a 64-bit process on an x64 machine reads, named as the library names it.
inline constexpr char kSettingKey[] = "SOFTWARE\\Wow6432Node\\Quorvane\\Tessaron\\AgentSettingPath";
inline constexpr char kSettingValue[] = "CurrentPath";

// The setting key under HKEY_LOCAL_MACHINE, owned for the lifetime of the object. The key
// does not exist until a value is written; whatever was written goes with the object.
//
// Writing HKEY_LOCAL_MACHINE needs administrator rights on Windows; a Wine prefix grants
// them to every process. On a machine where the agent is installed, its own key is left
// alone: usable() is then false and why() says so.
class AgentSetting {
  public:
    AgentSetting();
    ~AgentSetting();
    AgentSetting(const AgentSetting &) = delete;
    AgentSetting &operator=(const AgentSetting &) = delete;

    bool usable() const { return usable_; }
    // Why the key is not usable, or why the last write failed.
    const std::string &why() const { return why_; }

    // CurrentPath as a REG_SZ with its terminator. False (and why()) when the registry refused.
    bool setFolder(const std::string &folder);
    // A REG_SZ (or another type) of exactly size bytes of data, whatever they are.
    bool setRaw(const char *valueName, const void *data, DWORD size, DWORD type = REG_SZ);
    // CurrentPath as a value of the given type with its terminator.
    bool setFolderAs(const std::string &folder, DWORD type);
    // The key, holding no CurrentPath.
    bool createKeyOnly();
    // No key at all.
    bool remove();

  private:
    HKEY open();

    bool usable_ = false;
    std::string why_;
    std::string root_; // what goes when the object goes
};

} // namespace qvtest::win32
