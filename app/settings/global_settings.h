#pragma once
// GlobalSettings: what belongs to the user rather than to a scenario: the proxy
// test traffic goes through, HTTP and SSL versions, the response time-out and
// two recorder preferences.  Written into every generated script.
//
// Thread-safe: one mutex guards every value; each accessor takes it.
#include <cstdint>
#include <mutex>
#include <string>

#include "app/settings/settings_backend.h"

namespace velk::settings {

class GlobalSettings {
public:
    static constexpr int32_t kProxyTypeCount = 4;
    // "HTTP", "HTTPS", "SOCKS4", "SOCKS5"; empty for an unknown index.
    static const char* proxyTypeName(int32_t type);
    // The engine's proxy schemes "http", "httpc", "socks4", "socks5".
    static const char* proxyScheme(int32_t type);

    struct Values {
        int32_t timeout = 120;  // seconds
        bool useProxy = false;
        std::string proxyServer;
        int32_t proxyType = 0;  // index into the proxy types
        int32_t proxyPort = 0;
        bool proxyAuth = false;
        std::string proxyUser;
        std::string proxyPassword;
        int32_t httpVersion = 1;  // 0 HTTP 1.0, 1 HTTP 1.1
        // HTTP/2: 0 off, 1 where TLS negotiates it, 2 also in clear text (h2c).
        // Stored inside "HTTPVersion" (2 and 3 there), so the settings keep their
        // keys and an older program reads HTTP/1.1 in its place.
        int32_t http2 = 0;
        int32_t sslVersion = 1;  // written as sslver= unchanged
        bool promptRecording = true;
        bool startRecording = false;
    };

    // The one object of the process.
    static GlobalSettings& shared();

    Values values() const;
    // A proxy type outside the list is refused: false, and nothing changes.
    bool setValues(const Values& values);

    int32_t timeout() const;
    bool useProxy() const;
    int32_t httpVersion() const;
    int32_t http2() const;
    int32_t sslVersion() const;
    // "scheme://server:port", or "scheme://user:password@server:port" with
    // proxy authentication; the parts as they are, without escaping.
    std::string proxyAddress() const;

    // Reads the values in their fixed order, each stored at once; stops with
    // false at the first one that is missing or unreadable (a proxy type outside
    // the list included), keeping what it read and the defaults for the rest.
    // False without any change when the group cannot be opened.  valuesRead, when
    // given, receives how many values were taken.
    bool load(SettingsBackend& store, int* valuesRead = nullptr);
    // Writes every value; false when the group cannot be opened or made or the
    // writes cannot be stored (the values here stay as they are).
    bool save(SettingsBackend& store) const;

private:
    mutable std::mutex m_mutex;
    Values m_values;  // guarded by m_mutex
};

}  // namespace velk::settings
