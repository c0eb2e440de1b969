// Lays out the agent's setting key in the real registry for the Windows tests.
// Never deletes a key it did not create, nor one that an installed agent owns.
#include "agent_setting.h"

#include <cstring>

namespace qvtest::win32 {

namespace {

// Written into every key this helper creates, so that a key left by a test run that died
// half-way can be told from an installed agent's and cleared.
constexpr char kOwnerMark[] = "QvparseTestOwned";
// Keys at or above it belong to Windows; only what lies below it may be created here.
constexpr char kSystemPart[] = "SOFTWARE\\Wow6432Node";

bool keyExists(const std::string &key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

bool deleteTree(const std::string &key) {
    const LONG rc = RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

// The shallowest key on the way to the setting key that does not exist yet: creating the
// setting key creates it, and deleting it removes everything that creating added.
std::string shallowestMissing() {
    const std::string key = kSettingKey;
    for (std::size_t at = key.find('\\', std::strlen(kSystemPart) + 1); at != std::string::npos;
         at = key.find('\\', at + 1)) {
        if (!keyExists(key.substr(0, at)))
            return key.substr(0, at);
    }
    return key;
}

} // namespace

AgentSetting::AgentSetting() {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingKey, 0, KEY_QUERY_VALUE, &handle) == ERROR_SUCCESS) {
        const bool ours = RegQueryValueExA(handle, kOwnerMark, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(handle);
        if (!ours) {
            why_ = std::string("HKLM\\") + kSettingKey + " exists and was not made by a test; an installed "
                   "agent's setting is left alone";
            return;
        }
        if (!deleteTree(kSettingKey)) {
            why_ = "cannot remove the setting key a previous run left";
            return;
        }
    }
    root_ = shallowestMissing();
    usable_ = true;
}

AgentSetting::~AgentSetting() {
    if (usable())
        deleteTree(root_);
}

HKEY AgentSetting::open() {
    if (!usable())
        return nullptr;
    HKEY handle = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (rc == ERROR_SUCCESS) {
        const DWORD one = 1;
        rc = RegSetValueExA(handle, kOwnerMark, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), sizeof one);
        if (rc != ERROR_SUCCESS)
            RegCloseKey(handle);
    }
    if (rc != ERROR_SUCCESS) {
        // Access denied here means the test is not running elevated.
        why_ = "cannot create HKLM\\" + std::string(kSettingKey) + " (error " + std::to_string(rc) + ")";
        return nullptr;
    }
    return handle;
}

bool AgentSetting::createKeyOnly() {
    const HKEY handle = open();
    if (!handle)
        return false;
    RegDeleteValueA(handle, kSettingValue);
    RegCloseKey(handle);
    return true;
}

bool AgentSetting::setRaw(const char *valueName, const void *data, DWORD size, DWORD type) {
    const HKEY handle = open();
    if (!handle)
        return false;
    const LONG rc = RegSetValueExA(handle, valueName, 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS)
        why_ = "cannot write " + std::string(valueName) + " (error " + std::to_string(rc) + ")";
    return rc == ERROR_SUCCESS;
}

bool AgentSetting::setFolder(const std::string &folder) { return setFolderAs(folder, REG_SZ); }

bool AgentSetting::setFolderAs(const std::string &folder, DWORD type) {
    return setRaw(kSettingValue, folder.c_str(), static_cast<DWORD>(folder.size() + 1), type);
}

bool AgentSetting::remove() { return usable() && deleteTree(kSettingKey); }

} // namespace qvtest::win32
