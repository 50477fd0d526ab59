// Requests through each kind of proxy, over TLS, and the choice of connection.
#include "http/response_reader.h"
#include "http_fixture.h"
#include "support/http_text.h"
#include "support/test_proxy.h"

namespace velk::test {
namespace {

TestProxy::Options proxyOptions(TestProxy::Kind kind, uint16_t forwardPort = 0) {
    TestProxy::Options options;
    options.kind = kind;
    options.forwardPort = forwardPort;
    return options;
}

using ConnectionChoice = HttpFixture;

TEST_F(ConnectionChoice, HttpProxyGetsTheAbsoluteFormAndProxyHeaders) {
    TestProxy proxy(proxyOptions(TestProxy::Kind::kHttpForward, m_server.port()));
    load("proxy=http://bob:secret@127.0.0.1:" + std::to_string(proxy.port()) +
         "\nkeepalive=1\n[a]\n$uri=/p?q=1\n");
    EXPECT_GE(run("a"), 0);
    ASSERT_TRUE(proxy.waitForHandshakes(1, 10000));
    const std::string port = std::to_string(m_server.port());
    EXPECT_EQ(proxy.handshake(0), "GET http://127.0.0.1:" + port + "/p?q=1 HTTP/1.1\r\n" +
                                      hostHeader() +
                                      "Proxy-Authorization: Basic Ym9iOnNlY3JldA==\r\n"
                                      "Proxy-Connection: Keep-Alive\r\n\r\n");
}

TEST_F(ConnectionChoice, TunnelProxiesCarryTheRequestToTheServer) {
    const std::string cases[] = {"httpc:", "socks4:", "socks5:", "socks5://u:pw@"};
    const TestProxy::Kind kinds[] = {TestProxy::Kind::kConnect, TestProxy::Kind::kSocks4,
                                     TestProxy::Kind::kSocks5, TestProxy::Kind::kSocks5};
    for (int i = 0; i < 4; ++i) {
        TestProxy::Options options = proxyOptions(kinds[i], m_server.port());
        if (i == 3) {
            options.socks5User = "u";
            options.socks5Password = "pw";
        }
        TestProxy proxy(options);
        load("proxy=" + cases[i] + "127.0.0.1:" + std::to_string(proxy.port()) + "\n[a]\n$uri=/t" +
             std::to_string(i) + "\n");
        EXPECT_GE(run("a"), 0) << cases[i] << "\n" << logText();
        ASSERT_TRUE(m_server.waitForRequests(i + 1, 10000)) << cases[i];
        EXPECT_EQ(m_server.requests()[size_t(i)].target, "/t" + std::to_string(i));
        EXPECT_EQ(proxy.tunnelsOpened(), 1) << cases[i];
    }
}

TEST_F(ConnectionChoice, RefusingProxyFailsTheRequestWithItsLog) {
    TestProxy::Options options = proxyOptions(TestProxy::Kind::kConnect);
    options.connectStatus = 403;
    TestProxy proxy(options);
    load("proxy=httpc:127.0.0.1:" + std::to_string(proxy.port()) + "\n[a]\n");
    EXPECT_EQ(run("a"), kResultNetwork);
    std::string log = logText();
    EXPECT_NE(
        log.find("CONNECT 127.0.0.1:" + std::to_string(m_server.port()) + " HTTP/1.0\r\n\r\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("Server rejected CONNECT request.\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to connect to remote host.\r\n"), std::string::npos) << log;
    EXPECT_EQ(m_server.requestCount(), 0);
}

TEST_F(ConnectionChoice, SecureRequestsSpeakTlsWithTheServerName) {
    TestHttpServer tls({.tls = true});
    tls.setHandler(TestHttpServer::replyWith(httpResponse(200, "secret")));
    load("secure=1\nkeepalive=1\n[a]\n[b]\n", 0, tls.port());
    EXPECT_GE(run("a"), 0) << logText();
    EXPECT_GE(run("b"), 0);
    EXPECT_EQ(body(), "secret");
    EXPECT_EQ(tls.tlsHandshakes(), 1);
    EXPECT_EQ(tls.requestCount(), 2);
    EXPECT_EQ(m_session->previousUrl, "https://127.0.0.1:" + std::to_string(tls.port()) + "/");
}

TEST_F(ConnectionChoice, SecureRequestAgainstAPlainServerIsANetworkError) {
    load("timeout=2\n[a]\n$secure=2\n");
    EXPECT_EQ(run("a"), kResultNetwork);
    EXPECT_NE(logText().find("Failed to connect to remote host!\r\n"), std::string::npos);
}

TEST_F(ConnectionChoice, Sslv2IsRefusedWithAClearLine) {
    m_set = std::make_unique<HttpTestSet>();
    ASSERT_TRUE(ScriptParser(*m_set).parse("server=127.0.0.1\nsecure=1\nsslver=0\n[a]\n"));
    m_set->currentTarget.set(m_set->options.server, m_set->options.port);
    HttpSession session(m_set->options, m_set->headers, m_set->currentTarget, m_set->httpCounters);
    ASSERT_TRUE(session.log.open(m_logDir.file("sslv2.log")));
    EXPECT_FALSE(setUpUserConnection(session).isOk());
    session.log.close();
    std::ifstream in(m_logDir.file("sslv2.log"));
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("SSL"), std::string::npos) << log;
}

TEST_F(ConnectionChoice, AnotherServerGetsItsOwnConnectionAndTheNextRequestANewOne) {
    TestHttpServer other;
    load("keepalive=1\n[main1]\n[elsewhere]\n$server=localhost\n$port=" +
         std::to_string(other.port()) + "\n[main2]\n");
    EXPECT_GE(run("main1"), 0);
    EXPECT_GE(run("elsewhere"), 0) << logText();
    EXPECT_FALSE(m_session->aimedAtMainServer);
    // The request without $server now goes to the host contacted last, on the
    // main port.
    EXPECT_EQ(m_set->currentTarget.get().server, "localhost");
    EXPECT_GE(run("main2"), 0) << logText();
    EXPECT_EQ(m_server.acceptedConnections(), 2);
    EXPECT_EQ(other.requestCount(), 1);
    EXPECT_EQ(other.requests()[0].header("Host"), "localhost:" + std::to_string(other.port()));
}

TEST_F(ConnectionChoice, UnresolvableServerFailsTheRequestWithItsName) {
    load("[a]\n$server=no-such-host.invalid\n");
    EXPECT_EQ(run("a"), kResultNetwork);
    EXPECT_NE(logText().find("Failed to resolve hostname:no-such-host.invalid!\r\n"),
              std::string::npos);
}

TEST_F(ConnectionChoice, ClosedPortFailsToConnect) {
    uint16_t closedPort;
    {
        TestHttpServer gone;
        closedPort = gone.port();
    }
    load("[a]\n", 0, closedPort);
    BodyRef before = m_body = size_t(0);
    EXPECT_EQ(run("a"), kResultNetwork);
    EXPECT_EQ(m_body, before);  // nothing was sent: the previous body stays
    EXPECT_NE(logText().find("Failed to connect to remote host!\r\n"), std::string::npos);
}

}  // namespace
}  // namespace velk::test
