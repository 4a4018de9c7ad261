// The registry store, under a test key of its own in both roots.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/settings_store.h"

namespace {

// A key per test process: CTest runs these tests side by side, and one's clean-up must not delete another's key.
const std::string key_name = "Software\\Vusk\\Tests\\settings-store-" + std::to_string(GetCurrentProcessId());
const char* const kKey = key_name.c_str();

class RegistryStore : public testing::Test {
protected:
    void SetUp() override
    {
        Drop();
        SettingsStoreUseKey(kKey);
    }
    void TearDown() override
    {
        Drop();
        SettingsStoreUseKey("Software\\Vusk\\Vusk");
    }
    static void Drop()
    {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            RegDeleteTreeA(root, kKey);
            RegDeleteKeyA(root, kKey);
        }
    }
    static void Put(HKEY root, const char* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(root, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void PutDword(HKEY root, const char* name, DWORD v) { Put(root, name, REG_DWORD, &v, sizeof v); }
    static int Read(const char* name, int32_t* v) { return SettingsStoreRead(name, v); }
};

TEST_F(RegistryStore, WritesDwordsToTheUserKeyAndReadsThemBack)
{
    std::string why;
    EXPECT_EQ(SettingsStoreWritable(&why), 1) << why;  // a key not there yet is made by the write
    const settings_value_t values[] = {{"Show setup", 0}, {"bpp", 16}, {"windowed", 1}, {"sound", -1}};
    ASSERT_EQ(SettingsStoreWrite(values), 1);
    for (const settings_value_t& sv : values) {
        DWORD v = 0, size = sizeof v, type = 0;
        ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, kKey, sv.name, RRF_RT_ANY, &type, &v, &size), ERROR_SUCCESS)
            << sv.name;
        EXPECT_EQ(type, DWORD(REG_DWORD)) << sv.name;
        EXPECT_EQ(int32_t(v), sv.value) << sv.name;
        int32_t read = 99;
        ASSERT_EQ(Read(sv.name, &read), 1);
        EXPECT_EQ(read, sv.value);
    }
    HKEY key;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);  // untouched
}

TEST_F(RegistryStore, UserValuesWinAndTheMachineKeyFillsTheGaps)
{
    PutDword(HKEY_LOCAL_MACHINE, "bpp", 16);
    PutDword(HKEY_LOCAL_MACHINE, "windowed", 1);
    PutDword(HKEY_CURRENT_USER, "bpp", 32);
    int32_t v = 0;
    ASSERT_EQ(Read("bpp", &v), 1);
    EXPECT_EQ(v, 32);
    ASSERT_EQ(Read("windowed", &v), 1);
    EXPECT_EQ(v, 1);
    v = 7;
    EXPECT_EQ(Read("sound", &v), 0);
    EXPECT_EQ(v, 7);
}

TEST_F(RegistryStore, OnlyFourByteValuesAreRead)
{
    const char text[] = "thirty-two";
    const uint16_t two = 16;
    const uint32_t raw = 16;
    Put(HKEY_CURRENT_USER, "bpp", REG_SZ, text, sizeof text);          // too long
    Put(HKEY_CURRENT_USER, "windowed", REG_BINARY, &two, sizeof two);  // too short
    Put(HKEY_CURRENT_USER, "sound", REG_BINARY, &raw, sizeof raw);     // the type is not looked at
    PutDword(HKEY_LOCAL_MACHINE, "bpp", 24);                           // an unreadable user value does not hide it
    int32_t v = 0;
    ASSERT_EQ(Read("bpp", &v), 1);
    EXPECT_EQ(v, 24);
    v = 5;
    EXPECT_EQ(Read("windowed", &v), 0);
    EXPECT_EQ(v, 5);
    ASSERT_EQ(Read("sound", &v), 1);
    EXPECT_EQ(v, 16);
}

// A key the user may read but not write: nothing changes, nothing breaks.
TEST_F(RegistryStore, ReadOnlyKeyKeepsTheStoredValues)
{
    PutDword(HKEY_CURRENT_USER, "bpp", 16);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // Everyone: read only.
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    char acl_buf[256];
    ACL* acl = reinterpret_cast<ACL*>(acl_buf);
    InitializeAcl(acl, sizeof acl_buf, ACL_REVISION);
    AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ | WRITE_DAC | DELETE, everyone);
    SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd), ERROR_SUCCESS);
    RegCloseKey(key);
    FreeSid(everyone);

    const settings_value_t values[] = {{"Show setup", 0}, {"bpp", 32}, {"windowed", 1}, {"sound", 0}};
    std::string why, looked;
    EXPECT_EQ(SettingsStoreWrite(values, &why), 0);
    int32_t v = 0;
    ASSERT_EQ(Read("bpp", &v), 1);
    EXPECT_EQ(v, 16);
    EXPECT_EQ(Read("windowed", &v), 0);
    // The reason names the key; the look before a save finds the same.
    EXPECT_EQ(why.rfind(std::string("HKEY_CURRENT_USER\\") + kKey + ": ", 0), 0u) << why;
    EXPECT_EQ(SettingsStoreWritable(&looked), 0);
    EXPECT_EQ(looked, why);
}

}  // namespace
