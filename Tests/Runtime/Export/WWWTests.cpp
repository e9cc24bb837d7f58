/*
 * Runs real transfers against small HTTP servers inside the test process and checks the data,
 * errors and progress the downloader reports. Each server answers through a callback on a thread
 * of its own, while the test holds the request in a Held and either reads the data, which waits
 * for the end, or polls with WaitFor to catch the transfer midway. Servers are declared before the
 * requests that use them, so they outlive them. A body recognised as a web archive goes to a web
 * stream that decompresses it, and other bodies stay plain data. The memory limit and the stall
 * time are static, so a test that changes one puts the default back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "PlatformDependent/CommonWebPlugin/MivraWebStream.h"
#include "Runtime/Export/WWWCurl.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/Web/LoopbackHttpServer.h"
#include "Tests/TestSupport/Web/WebArchiveFixture.h"

namespace
{
using Response = LoopbackHttpServer::Response;
using Request = LoopbackHttpServer::Request;

// The status is pasted into the head as it is, so a caller can append header lines to it: "302
// Found\r\nLocation: /loop" makes a redirect. The server adds the Content-Length itself unless
// announceLength is off.
Response Body(const std::string& body, const std::string& status = "200 OK")
{
    Response response;
    response.head = "HTTP/1.1 " + status + "\r\n";
    response.body = body;
    return response;
}

// A request held by the test, as a script object would hold it.
struct Held
{
    WWWCurl* request;
    // The defaults, no post data and a length of -1, make a GET. Pass a Held by reference, since a
    // copy would release the one reference a second time.
    Held(const std::string& url, const void* post = nullptr, int postLength = -1,
         const WWWCurl::Headers& headers = {})
        : request(new WWWCurl(url.c_str(), post, postLength, headers, false, 0))
    {
        // This reference keeps the request alive until the destructor. There is no delete here:
        // giving up the last reference frees the request, even in the middle of a transfer.
        request->Retain();
    }
    ~Held() { request->Release(); }
    WWWCurl* operator->() const { return request; }
    std::string Data() const
    {
        // The pointer is taken before the size because GetData is the call that waits for the end;
        // a size read earlier could be that of a partial body.
        const uint8_t* data = request->GetData();
        return std::string(reinterpret_cast<const char*>(data), request->GetSize());
    }
};

// A body that goes on until the client hangs up.
Response EndlessBody(const Request&)
{
    Response response = Body("start");
    response.trickleBytes = 100000;
    return response;
}

// Polls every 2 ms and has no time limit, so it suits conditions that the transfer is bound to
// reach.
void WaitFor(const std::function<bool()>& condition)
{
    while (!condition())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
} // namespace

TEST(WWWCurl, GetStoresBodyHeadersAndEndsDone)
{
    LoopbackHttpServer server([](const Request&) { return Body("hello world"); });
    Held www(server.URL("/hello.txt"));
    // Reading the data first waits for the transfer, so the checks after it see the finished
    // state.
    EXPECT_EQ(www.Data(), "hello world");
    EXPECT_TRUE(www->IsDone());
    EXPECT_EQ(www->GetResult(), 0);
    EXPECT_EQ(www->GetError(), nullptr);
    EXPECT_EQ(www->GetETA(), 0.0);
    EXPECT_EQ(www->GetProgress(), 1.0f);
    std::string headers = www->GetResponseHeaders();
    // A result of 0 from rfind with start 0 means "begins with"; the tests below use the same
    // form.
    EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers;
    // The line break in front makes sure a whole header line is matched, and 11 is the length of
    // "hello world".
    EXPECT_NE(headers.find("\r\nContent-Length: 11\r\n"), std::string::npos) << headers;
    EXPECT_EQ(www->GetWebStream(), nullptr);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(
        server.Requests()[0].HasHeaderLine("User-Agent: MivraPlayer/3.0.0f5 (https://mivra.example)"));
}

TEST(WWWCurl, ErrorStatusBodyIsStoredAsSuccess)
{
    LoopbackHttpServer server([](const Request&) { return Body("no such page", "404 Not Found"); });
    Held www(server.URL("/missing"));
    EXPECT_EQ(www.Data(), "no such page");
    // The transfer itself worked, so a 404 is no error here. A caller that cares has to look at
    // the status line in the response headers.
    EXPECT_EQ(www->GetResult(), 0);
    EXPECT_EQ(www->GetError(), nullptr);
}

TEST(WWWCurl, PostSendsItsOwnContentLength)
{
    LoopbackHttpServer server([](const Request& request) { return Body("got " + request.body); });
    const char post[] = "0123456789";
    // Header names compare without case: a caller's length in any spelling
    // gives way to the body's.
    for (const char* name : {"Content-Length", "content-length", "CONTENT-length"})
    {
        // The length of 10 leaves out the terminating zero of the array. The 99 is a wrong length
        // on purpose, so that the two values can be told apart in what was sent.
        Held www(server.URL("/form"), post, 10, {{name, "99"}, {"X-Game", "demo"}});
        EXPECT_EQ(www.Data(), "got 0123456789");
        const Request sent = server.Requests().back();
        EXPECT_EQ(sent.head.rfind("POST /form HTTP/1.1\r\n", 0), 0u) << sent.head;
        EXPECT_TRUE(sent.HasHeaderLine("Content-Length: 10")) << sent.head;
        // No header carries the caller's value (the port may hold its digits).
        EXPECT_EQ(sent.head.find(": 99\r\n"), std::string::npos) << sent.head;
        EXPECT_TRUE(sent.HasHeaderLine("X-Game: demo")) << sent.head;
        EXPECT_EQ(www->GetUploadProgress(), 1.0f);
    }
    EXPECT_EQ(server.Requests().size(), 3u);
    WWWCurl::Headers headers = {{"X-Game", "a"}, {"x-game", "b"}};
    // The container treats the two spellings as one key and keeps a single entry.
    EXPECT_EQ(headers.size(), 1u);
}

TEST(WWWCurl, RedirectedPostsFollowTheirStatus)
{
    LoopbackHttpServer other([](const Request&) { return Body("elsewhere"); });
    LoopbackHttpServer server(
        [&](const Request& request)
        {
            // Takes the path out of the request line: "POST /301 HTTP/1.1" becomes "/301 HTTP/1.1"
            // and then "/301".
            std::string path = request.head.substr(request.head.find(' ') + 1);
            path = path.substr(0, path.find(' '));
            if (path == "/landing")
                return Body("landed");
            if (path == "/echo")
                return Body("got " + request.body);
            if (path == "/loop")
                return Body("", "302 Found\r\nLocation: /loop");
            if (path == "/away")
                return Body("", "302 Found\r\nLocation: " + other.URL("/there"));
            // In "/307" the character at index 3 is the last digit. Redirects that repeat the post
            // go to /echo, which returns the body, and the others go to /landing.
            std::string target =
                path.rfind("/30", 0) == 0 && (path[3] == '7' || path[3] == '8') ? "/echo" : "/landing";
            // The path doubles as the status: "/301" yields the status line "HTTP/1.1 301 Moved".
            return Body("moved", path.substr(1) + " Moved\r\nLocation: " + target);
        });
    const char post[] = "0123456789";
    const WWWCurl::Headers headers = {{"X-Game", "demo"}, {"Content-Type", "text/plain"}};
    struct Case
    {
        const char* path;
        // The start of the request line expected after the redirect.
        const char* second;
        const char* data;
    };
    // 301 to 303 become a GET without the body and its headers; 307 and
    // 308 send the same request again.
    const Case cases[] = {
        {"/301", "GET /landing ", "landed"},       {"/302", "GET /landing ", "landed"},
        {"/303", "GET /landing ", "landed"},       {"/307", "POST /echo ", "got 0123456789"},
        {"/308", "POST /echo ", "got 0123456789"},
    };
    for (const Case& c : cases)
    {
        // The cases share one server, so each counts from the requests already seen and expects
        // two more: the original and the redirected one.
        size_t before = server.Requests().size();
        Held www(server.URL(c.path), post, 10, headers);
        EXPECT_EQ(www.Data(), c.data) << c.path;
        EXPECT_EQ(www->GetError(), nullptr) << c.path;
        std::vector<Request> requests = server.Requests();
        ASSERT_EQ(requests.size(), before + 2) << c.path;
        const Request& second = requests.back();
        EXPECT_EQ(second.head.rfind(c.second, 0), 0u) << second.head;
        EXPECT_TRUE(second.HasHeaderLine("X-Game: demo")) << second.head;
        // Expected data that starts with "got" marks the cases where the post is sent again, so
        // its length and content type must be there; for the others both must be absent. The name
        // hides the outer array, which this case has already used.
        const bool post = c.data[0] == 'g';
        EXPECT_EQ(second.HasHeaderLine("Content-Length: 10"), post) << second.head;
        EXPECT_EQ(second.HasHeaderLine("Content-Type: text/plain"), post) << second.head;
    }
    {
        size_t before = server.Requests().size();
        Held loop(server.URL("/loop"));
        loop->BlockUntilDone();
        ASSERT_NE(loop->GetError(), nullptr);
        EXPECT_STREQ(loop->GetError(), "Maximum (10) redirects followed");
        // The first request and ten followed redirects make 11; the next redirect is refused
        // before it is sent.
        EXPECT_EQ(server.Requests().size(), before + 11);
    }
    // The caller's headers go to the host it named only.
    Held away(server.URL("/away"), post, 10, headers);
    EXPECT_EQ(away.Data(), "elsewhere");
    ASSERT_EQ(other.Requests().size(), 1u);
    // Same-host redirects above kept X-Game. The second server differs in its port, and that alone
    // is enough for the header to be left out.
    EXPECT_EQ(other.Requests()[0].head.find("X-Game"), std::string::npos) << other.Requests()[0].head;
}

TEST(WWWCurl, TransfersInProgressShareOneMemoryLimit)
{
    // Room for one body of 200000 bytes but not for two, which would need 400000.
    WWWCurl::SetMemoryLimit(300000);
    auto held = [](const Request&)
    {
        Response response = Body(std::string(200000, 'h'));
        // Keeps the first transfer open after its 200000 bytes, so that they still count when the
        // second one starts.
        response.trickleBytes = 100000;
        return response;
    };
    LoopbackHttpServer first(held);
    LoopbackHttpServer second([](const Request&) { return Body(std::string(200000, 's')); });
    {
        Held running(first.URL("/held"));
        // The second request may not start earlier: until these bytes have arrived the limit would
        // not yet be exceeded.
        WaitFor([&] { return running->GetPartialSize() >= 200000; });
        Held refused(second.URL("/more"));
        refused->BlockUntilDone();
        ASSERT_NE(refused->GetError(), nullptr);
        EXPECT_STREQ(refused->GetError(), "WWW downloads in progress would hold more than 300000 bytes");
        running->Cancel();
        // Cancel does not wait. The transfer has to be over before the next request starts, or its
        // bytes would still count against the limit.
        running->BlockUntilDone();
    }
    // The bytes of ended transfers no longer count.
    Held later(second.URL("/more"));
    EXPECT_EQ(later.Data().size(), 200000u);
    EXPECT_EQ(later->GetError(), nullptr);
    // The limit is static and would otherwise hold for the tests that follow.
    WWWCurl::SetMemoryLimit(WWWCurl::kDefaultMemoryLimit);
}

// The quit path while archives download: one request held, one disposed of
// during its transfer. Under the sanitizers, a thread that outlived the
// statics it uses makes the process end with a report.
TEST(WWWCurlDeathTest, QuitDuringArchiveDownloadsEndsCleanly)
{
#if defined(__SANITIZE_THREAD__)
    // The process ends while a script still holds a request, on purpose: the
    // thread sanitizer counts that request's ended thread as leaked at exit.
    GTEST_SKIP() << "the quit is checked under the address sanitizer";
#endif
    // In this style the child runs the test program anew up to this statement, instead of going on
    // from a fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both web streams must exist before the quit, so that it meets archives in the middle of
    // their download. std::exit destroys statics but not the locals of this block: held keeps its
    // reference and both servers are still up while the process ends.
    EXPECT_EXIT(
        {
            auto archive = std::make_shared<std::string>();
            std::vector<uint8_t> bytes = MakeWebArchive({{1, 1 << 20}}, 1, NoiseBytes(8 << 20, 4));
            archive->assign(bytes.begin(), bytes.end());
            auto serve = [archive](const Request&)
            {
                Response response;
                // Both servers send the same string through a shared pointer, so the archive of
                // over 8 MB is not copied for each response.
                response.sharedBody = archive;
                // Slows the body down so that the transfers are still running when the shutdown
                // begins.
                response.trickleBytes = 1000;
                return response;
            };
            LoopbackHttpServer heldServer(serve);
            LoopbackHttpServer disposedServer(serve);
            Held held(heldServer.URL("/held.bundle"));
            auto* disposed =
                new WWWCurl(disposedServer.URL("/disposed.bundle").c_str(), nullptr, -1, {}, false, 0);
            disposed->Retain();
            WaitFor([&] { return held->GetWebStream() != nullptr && disposed->GetWebStream() != nullptr; });
            disposed->Release();
            WWW::ShutDownDownloads();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WWWCurl, BadArgumentsAreRefusedWithoutContactingTheServer)
{
    LoopbackHttpServer server([](const Request&) { return Body("never"); });
    const char post[] = "x";
    struct Case
    {
        const void* post;
        int length;
        WWWCurl::Headers headers;
        // The start of the expected message, compared as a prefix because some messages go on
        // after it.
        const char* error;
    };
    // In order: a length without data, a GET with custom headers, a post of size zero, then a line
    // break in a header's value, a line break in its name and an empty name.
    const Case cases[] = {
        {nullptr,
         4,
         {},
         "Internal error when creating request. Post data is NULL but length is larger than 0"},
        {nullptr,
         -1,
         {{"X-A", "1"}},
         "Error when creating request. GET request with custom headers is not supported."},
        {post,
         0,
         {},
         "Error when creating request. POST request with a zero-sized post buffer is not supported."},
        // Lines smuggled into the request.
        {post, 1, {{"X-A", "1\r\nX-Injected: yes"}}, "Error when creating request. Custom header names"},
        {post, 1, {{"X-A\nX-B", "1"}}, "Error when creating request. Custom header names"},
        {post, 1, {{"", "1"}}, "Error when creating request. Custom header names"},
    };
    for (const Case& c : cases)
    {
        Held www(server.URL("/"), c.post, c.length, c.headers);
        // A refused request is finished as soon as it is constructed: done, at full progress and
        // with -1, which lies outside curl's own codes.
        EXPECT_EQ(www->GetResult(), -1);
        EXPECT_TRUE(www->IsDone());
        EXPECT_EQ(www->GetProgress(), 1.0f);
        ASSERT_NE(www->GetError(), nullptr);
        EXPECT_EQ(std::string(www->GetError()).rfind(c.error, 0), 0u) << www->GetError();
        // A new capture for each case, so that a message logged for an earlier one cannot satisfy
        // the check.
        LogCapture log;
        EXPECT_FALSE(www->HasDownloadedOrMayBlock());
        EXPECT_TRUE(log.Contains("which had the following error when downloading.\n" + std::string(c.error)));
    }
    // Checked after all the cases: a request that was sent in spite of its error would show up
    // here.
    EXPECT_TRUE(server.Requests().empty());
}

TEST(WWWCurl, EtaIsInfiniteBeforeProgressAndReadsBeforeDoneAreRefused)
{
    // Holds back the server's answer until the test lets it go, so the checks in between run in a
    // known state.
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    LoopbackHttpServer server(
        [answered](const Request&)
        {
            answered.wait();
            return Body("late");
        });
    Held www(server.URL("/slow"));
    // Once the server has the request, the transfer is surely under way, and no byte of the answer
    // can have arrived yet.
    WaitFor([&] { return !server.Requests().empty(); });
    // Without any progress there is no rate to estimate from.
    EXPECT_TRUE(std::isinf(www->GetETA()));
    EXPECT_FALSE(www->IsDone());
    {
        LogCapture log;
        EXPECT_FALSE(www->HasDownloadedOrMayBlock());
        EXPECT_TRUE(
            log.Contains("which has not completed the download yet.\nYou need to yield the download"));
    }
    // Has to come before the data is read: Data waits for the end of the transfer, which waits for
    // this answer.
    answer.set_value();
    EXPECT_EQ(www.Data(), "late");
    EXPECT_EQ(www->GetETA(), 0.0);
}

TEST(WWWCurl, FileURLMayBeReadBeforeDone)
{
    std::string path = ::testing::TempDir() + "www_file_url.txt";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // request opens it.
    std::ofstream(path) << "local bytes";
    Held www("file://" + path);
    LogCapture log;
    // A local file may be read at once, without the warning that an unfinished web download logs
    // in the test above.
    EXPECT_TRUE(www->HasDownloadedOrMayBlock());
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(www.Data(), "local bytes");
    std::remove(path.c_str());
}

TEST(WWWCurl, BufferGrowthAndTheContentLengthHint)
{
    // An announced length reserves the buffer before the body arrives.
    {
        LoopbackHttpServer server([](const Request&) { return Body(std::string(100000, 'a')); });
        Held www(server.URL("/big"));
        EXPECT_EQ(www.Data().size(), 100000u);
        // The capacity equals the announced length exactly, which shows that the buffer was
        // reserved once and did not grow piece by piece.
        EXPECT_EQ(www->GetCapacity(), 100000u);
    }
    // Without one, 5 bytes after a capacity of 2 grow it to 5 + 2 x 2.
    {
        LoopbackHttpServer server(
            [](const Request&)
            {
                Response response = Body("12345");
                response.announceLength = false;
                return response;
            });
        Held www(server.URL("/small"));
        EXPECT_EQ(www.Data(), "12345");
        // Exact on purpose: a change to the growth rule or to the starting capacity shows up here.
        EXPECT_EQ(www->GetCapacity(), 9u);
    }
    // A hostile length reserves no more than the hint limit; the short body
    // then ends the transfer with an error.
    {
        LoopbackHttpServer server(
            [](const Request&)
            {
                Response response = Body("12345");
                // Five billion does not fit in 32 bits. The server's own length is switched off
                // below, so that this one is sent alone.
                response.head += "Content-Length: 5000000000\r\n";
                response.announceLength = false;
                return response;
            });
        Held www(server.URL("/liar"));
        www->BlockUntilDone();
        // The limit is reserved even though just 5 bytes arrive, which bounds what a false length
        // can cost.
        EXPECT_EQ(www->GetCapacity(), WWWCurl::kMaxContentLengthHint);
        EXPECT_NE(www->GetResult(), 0);
        EXPECT_NE(www->GetError(), nullptr);
    }
}

TEST(WWWCurl, CancelStopsATransferWithItsMessage)
{
    LoopbackHttpServer server(EndlessBody);
    Held www(server.URL("/endless"));
    // Waits for the first bytes so that the cancel meets a running transfer and not one still
    // connecting.
    WaitFor([&] { return www->GetPartialSize() > 0; });
    www->Cancel();
    // Cancel just asks; the message is in place once the transfer has ended.
    www->BlockUntilDone();
    EXPECT_TRUE(www->IsDone());
    ASSERT_NE(www->GetError(), nullptr);
    EXPECT_STREQ(www->GetError(), "WWW request was cancelled");
}

TEST(WWWCurl, LastReleaseDuringATransferFreesItOnTheDownloadThread)
{
    LoopbackHttpServer server(EndlessBody);
    // A bare pointer instead of a Held, because the last reference has to be dropped by hand while
    // the transfer runs.
    auto* www = new WWWCurl(server.URL("/endless").c_str(), nullptr, -1, {}, false, 0);
    www->Retain();
    WaitFor([&] { return www->GetPartialSize() > 0; });
    // The leak check at exit sees whether the download thread freed it; the
    // server's hang-up detection shows the transfer was stopped.
    www->Release();
    // The request must not be touched after the release, so the test watches the server alone.
    WaitFor([&] { return server.Requests().size() == 1 && server.IsIdle(); });
}

TEST(WWWCurl, ProxyServerFromTheEnvironment)
{
    LoopbackHttpServer proxy([](const Request&) { return Body("from the proxy"); });
    // Stays set until the data has arrived and is removed before the checks, so that later tests
    // do not go through this proxy.
    setenv("MIVRA_PROXYSERVER", proxy.URL("").c_str(), 1);
    // Names under .invalid are reserved and do not resolve, so an answer can come from the proxy
    // alone.
    Held www("http://mivra-proxy-test.invalid/asset.bundle");
    std::string data = www.Data();
    unsetenv("MIVRA_PROXYSERVER");
    EXPECT_EQ(data, "from the proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // A proxy is sent the full URL in the request line, where a server would get just the path.
    EXPECT_EQ(
        proxy.Requests()[0].head.rfind("GET http://mivra-proxy-test.invalid/asset.bundle HTTP/1.1\r\n", 0),
        0u);
}

TEST(WWWCurl, OnlyWebSchemesAndNoRedirectToFiles)
{
    LoopbackHttpServer server(
        [](const Request&)
        {
            Response response = Body("");
            // Replaces the head that Body made, turning the answer into a redirect from the web to
            // a local file.
            response.head = "HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\n";
            return response;
        });
    for (std::string url :
         {server.URL("/redirect"), std::string("gopher://127.0.0.1/"), std::string("dict://127.0.0.1/")})
    {
        Held www(url);
        www->BlockUntilDone();
        // One check covers both refusals: the file redirect fails after the server has answered,
        // the other two because of the scheme in the URL itself.
        EXPECT_NE(www->GetResult(), 0) << url;
        EXPECT_NE(www->GetError(), nullptr) << url;
    }
}

// A server that sends a little of the body and then nothing: the transfer
// ends with an error instead of holding the request for ever.
TEST(WWWCurl, AStalledTransferEndsWithAnError)
{
    // One second keeps the test short; the value is static and is put back at the end.
    WWWCurl::SetStallSeconds(1);
    LoopbackHttpServer server(
        [](const Request&)
        {
            Response response = Body(std::string(100000, 'x'));
            // Lets 10 of the 100000 announced bytes out and then holds the connection open, so the
            // client sees neither an end nor a hang-up.
            response.releasedBytes = std::make_shared<std::atomic<size_t>>(10);
            return response;
        });
    {
        Held www(server.URL("/stalled"));
        WaitFor([&www] { return www->IsDone(); });
        ASSERT_NE(www->GetError(), nullptr);
        // Compared as a prefix, as the rest of the message depends on the measured transfer.
        EXPECT_EQ(std::string(www->GetError()).rfind("Operation too slow.", 0), 0u) << www->GetError();
        // The bytes that came before the stall are still counted after the error.
        EXPECT_EQ(www->GetPartialSize(), 10u);
    }
    WWWCurl::SetStallSeconds(WWWCurl::kDefaultStallSeconds);
}

TEST(WWWCurl, ArchiveDownloadIsDecompressedByItsWebStream)
{
    std::vector<ArchiveFile> files = {{"CustomAssetBundle-x", NoiseBytes(300000, 8)}};
    std::vector<uint8_t> body = MakeArchiveBody(files);
    std::vector<uint8_t> compressed = CompressLzma(body);
    std::vector<uint8_t> archive = MakeWebArchive(
        {{static_cast<uint32_t>(compressed.size()), static_cast<uint32_t>(body.size())}}, 1, compressed);
    std::vector<uint8_t> corrupt = archive;
    // The header is untouched and still promises the full length, so the missing 1000 bytes show
    // up at the end of the download.
    corrupt.resize(archive.size() - 1000);
    // The same contents behind a header of 200000 bytes, too long for the first chunk.
    const std::vector<uint8_t> longHeader =
        MakeWebArchive({{static_cast<uint32_t>(compressed.size()), static_cast<uint32_t>(body.size())}}, 1,
                       compressed, 200000);
    LoopbackHttpServer server(
        [&](const Request& request)
        {
            if (request.head.find("/plain") != std::string::npos)
                return Body("plain text");
            // Starts like an archive but never completes a header.
            if (request.head.find("/signature") != std::string::npos)
                return Body("MivraWeb" + std::string(200000, 'x'));
            if (request.head.find("/long-header") != std::string::npos)
                return Body(std::string(longHeader.begin(), longHeader.end()));
            // The path carries the number of bytes to send: for "/cut/30 " the offset of 5 skips
            // "/cut/" and stoul stops at the space.
            const size_t cut = request.head.find("/cut/");
            if (cut != std::string::npos)
                return Body(
                    std::string(archive.begin(), archive.begin() + std::stoul(request.head.substr(cut + 5))));
            const std::vector<uint8_t>& bytes =
                request.head.find("/bad") != std::string::npos ? corrupt : archive;
            return Body(std::string(bytes.begin(), bytes.end()));
        });
    {
        Held www(server.URL("/bundle.bundle"));
        www->BlockUntilDone();
        ASSERT_NE(www->GetWebStream(), nullptr);
        EXPECT_EQ(www->GetError(), nullptr);
        EXPECT_TRUE(www->IsDone());
        EXPECT_TRUE(www->GetWebStream()->IsReady());
        // Compares the unpacked file with the original bytes, which covers the download, the
        // decompression and the archive's directory together.
        EXPECT_EQ(ReadArchivedFile(www->GetWebStream()->GetReader(), files[0].name), files[0].bytes);
    }
    {
        // A short archive: the stream's text, with the URL less its query.
        Held www(server.URL("/bad.bundle?token=secret"));
        www->BlockUntilDone();
        EXPECT_TRUE(www->IsDone());
        ASSERT_NE(www->GetError(), nullptr);
        // The query is missing from the expected text, so the token does not end up in an error
        // message that may be logged.
        EXPECT_EQ(std::string(www->GetError()), "Bad file length. URL: " + server.URL("/bad.bundle"));
    }
    {
        // The first 3 bytes alone: classified once more bytes arrive, and
        // the stream still gets every byte from the first one.
        LoopbackHttpServer split(
            [&](const Request&)
            {
                Response response = Body(std::string(archive.begin(), archive.end()));
                // Three bytes are too few to tell an archive from plain data, so the decision has
                // to wait. Were the first three lost meanwhile, the stream could not parse the
                // header.
                response.splitAfter = 3;
                return response;
            });
        Held www(split.URL("/split.bundle"));
        www->BlockUntilDone();
        ASSERT_NE(www->GetWebStream(), nullptr);
        EXPECT_EQ(www->GetError(), nullptr);
        EXPECT_EQ(ReadArchivedFile(www->GetWebStream()->GetReader(), files[0].name), files[0].bytes);
    }
    {
        Held www(server.URL("/plain.txt?x"));
        www->BlockUntilDone();
        EXPECT_EQ(www->GetWebStream(), nullptr);
    }
    {
        // A header that ends past the first chunk, which the stream reads
        // its header from: an archive that fails.
        Held www(server.URL("/long-header"));
        www->BlockUntilDone();
        EXPECT_TRUE(www->IsDone());
        ASSERT_NE(www->GetError(), nullptr);
        EXPECT_EQ(std::string(www->GetError()),
                  "Invalid Mivra Web File (Can't parse header). URL: " + server.URL("/long-header"));
    }
    // The archive is its header followed by the compressed bytes, so the last length is the header
    // less one byte: the longest cut that must still fail as a header.
    for (size_t length : {size_t(9), size_t(30), archive.size() - compressed.size() - 1})
    {
        // An archive cut short inside its header: the stream's refusal.
        const std::string url = server.URL("/cut/" + std::to_string(length));
        Held www(url);
        www->BlockUntilDone();
        EXPECT_TRUE(www->IsDone());
        ASSERT_NE(www->GetError(), nullptr) << length;
        EXPECT_EQ(std::string(www->GetError()), "Invalid Mivra Web File (Can't parse header). URL: " + url);
    }
    {
        // No header in the whole download: plain data.
        Held www(server.URL("/signature"));
        // Eight letters and 200000 more bytes: what was held back while looking for a header is
        // all handed over as data.
        EXPECT_EQ(www.Data().size(), 200008u);
        EXPECT_EQ(www->GetWebStream(), nullptr);
    }
}

// User information counts just in front of the host: the @ in the path of the third case stays.
// Queries and fragments are cut, and a file URL with neither passes unchanged.
TEST(WWW, RedactURLDropsUserInformationAndQuery)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:pw@host/a/b?key=1", "http://host/a/b"},
        {"https://host/path#frag", "https://host/path"},
        {"http://host/mail@x", "http://host/mail@x"},
        {"file:///tmp/a", "file:///tmp/a"},
    };
    for (const auto& [url, redacted] : cases)
        EXPECT_EQ(RedactURL(url), redacted) << url;
}
