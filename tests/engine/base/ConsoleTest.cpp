/*
 * Tests of the engine's debug console over real loopback sockets. They cover the greeting, line
 * splitting and replies, the help layout, commands that change the command table while running,
 * per-client buffering, exit, file upload, log forwarding, listening again, the bind address,
 * descriptors select cannot watch, and clients that stop reading. The ConsoleServer fixture gives
 * each test a console listening on a fresh loopback socket and stops and releases it afterwards.
 * connect() hands back a client that has already read its greeting, so each later readUntil starts
 * at a reply. Expected replies are built from kPrompt, unknown() and the other fixed strings, so
 * each case spells out the exact bytes a client should get.
 */
#include "engine/base/Console.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

#include "support/ConsoleClient.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using testsupport::ConsoleClient;

namespace {

const std::string kPrompt = "> ";

// A console serving on a loopback socket of its own, without a director: enough for everything that runs on the
// console thread.
class ConsoleServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The console is given a socket that is already listening, so the port is known before any
        // client connects; an ASSERT failure here ends the test before its body runs.
        console = new engine::Console();
        const int fd = testsupport::openLoopbackListener(&port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(console->listenOnDescriptor(fd));
    }

    void TearDown() override
    {
        // Stop comes before release, so the console has stopped serving before the fixture drops
        // its reference.
        console->stop();
        console->release();
    }

    // A client that has read its greeting.
    std::unique_ptr<ConsoleClient> connect()
    {
        auto client = std::make_unique<ConsoleClient>(port);
        EXPECT_TRUE(client->connected());
        // Reading up to the first prompt uses up the greeting, so the next read starts at the
        // reply to whatever is sent.
        EXPECT_EQ(client->readUntil(kPrompt), kPrompt);
        return client;
    }

    engine::Console* console = nullptr;
    int port = 0;
};

std::string unknown(const std::string& text)
{
    // The unknown text appears trimmed of surrounding blanks but with its inner blanks kept, as
    // the cases below show.
    return "Unknown command " + text + ". Type 'help' for options\n";
}

const std::string kNoCommand = "Unknown command. Type 'help' for options\n";
const std::string kVersion = "engine-4.0beta\n";
const std::string kOutOfRange = "touch: invalid arguments: coordinates lie between -16384 and 16384.\n";

// Help lines after the heading: name → help, each checked to start at column 32 (tab stops every 8 columns).
std::map<std::string, std::string> parseCommandList(const std::string& text, std::string* problems)
{
    std::map<std::string, std::string> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Every help line is expected to start with a tab; any other line is reported and skipped
        // rather than parsed.
        if (line.empty() || line[0] != '\t') {
            *problems += "not a command line: [" + line + "]\n";
            continue;
        }
        size_t column = 0;
        size_t i = 0;
        std::string name;
        for (; i < line.size(); ++i) {
            if (line[i] == '\t') {
                // A tab moves to the next multiple of 8: from column 0 to 8, and from column 11 to
                // 16.
                column = (column / 8 + 1) * 8;
            } else if (column >= 32 || (!name.empty() && line[i - 1] == '\t')) {
                break;
            } else {
                name += line[i];
                ++column;
            }
        }
        // Anything other than 32 is reported, for example help that follows only two tabs after
        // "fps" and so starts at 24.
        if (column != 32) {
            *problems += "help of " + name + " starts at column " + std::to_string(column) + "\n";
        }
        entries[name] = line.substr(i);
    }
    return entries;
}

} // namespace

TEST_F(ConsoleServer, GreetsEveryClientWithThePrompt)
{
    for (int i = 0; i < 2; ++i) {
        ConsoleClient client(port);
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.readUntil(kPrompt), kPrompt);
    }
}

TEST_F(ConsoleServer, AnswersEachLineThenPrompts)
{
    struct Case
    {
        const char* name;
        std::string line;
        std::string reply;
    };
    // 600 characters: the console takes a line of at most 511, so it answers the first 511
    // characters and then the other 89 as a second line.
    const std::string longWord(600, 'x');
    // The cases show that "|" separates commands run in order, that an empty command after a
    // separator gets the no-command reply and ends the line, that debugmsg with an extra word does
    // not switch forwarding on, and that touch rejects inf and nan as invalid but finite
    // coordinates beyond ±16384 as out of range.
    const Case cases[] = {
        {"empty line", "\n", kPrompt},
        {"blanks only", "   \n", kNoCommand + kPrompt},
        {"unknown word, trimmed", "  frobnicate  now \n", unknown("frobnicate  now") + kPrompt},
        {"separated commands in order", "version|version\n", kVersion + kVersion + kPrompt},
        {"two separators stop the line", "version||version\n", kVersion + kNoCommand + kPrompt},
        {"trailing separator after six characters", "version|\n", kVersion + kNoCommand + kPrompt},
        {"upload without blank", "upload\n", "upload: invalid args! Type 'help' for options\n" + kPrompt},
        {"line cut at 511 characters", longWord + "\n",
         unknown(std::string(511, 'x')) + kPrompt + unknown(std::string(89, 'x')) + kPrompt},
        {"director alone", "director\n", kPrompt},
        {"touch alone", "touch\n", kPrompt},
        {"allocator", "allocator\n",
         "allocator diagnostics not available. ENGINE_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in engineConfig\n" +
             kPrompt},
        {"debugmsg off at first", "debugmsg\n", "Debug message is: off\n" + kPrompt},
        {"debugmsg on", "debugmsg on|debugmsg\n", "Debug message is: on\n" + kPrompt},
        {"debugmsg on with a word behind", "debugmsg on now|debugmsg\n", "Debug message is: off\n" + kPrompt},
        {"resolution help has no sub-command list", "resolution -h\n",
         "Change or print the window resolution. Args: [-h | help | width height resolution_policy | ]\n" + kPrompt},
        {"tap with one number", "touch tap 10\n", "touch: invalid arguments.\n" + kPrompt},
        {"tap with a word", "touch tap 10 x\n", "touch: invalid arguments.\n" + kPrompt},
        {"swipe with three numbers", "touch swipe 1 2 3\n", "touch: invalid arguments.\n" + kPrompt},
        {"swipe with five numbers", "touch swipe 1 2 3 4 5\n", "touch: invalid arguments.\n" + kPrompt},
        {"swipe to a far point", "touch swipe 0 0 1e30 0\n", kOutOfRange + kPrompt},
        {"swipe from a far point", "touch swipe 0 -16384.5 0 0\n", kOutOfRange + kPrompt},
        {"swipe to infinity", "touch swipe 0 0 inf 0\n", "touch: invalid arguments.\n" + kPrompt},
        {"swipe to no number", "touch swipe 0 0 nan 0\n", "touch: invalid arguments.\n" + kPrompt},
        {"tap at a far point", "touch tap 1e30 0\n", kOutOfRange + kPrompt},
    };
    auto client = connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(client->send(c.line));
        EXPECT_EQ(client->readUntil(c.reply), c.reply);
    }
}

TEST_F(ConsoleServer, HelpListsEveryCommandWithItsHelpAtColumn32)
{
    const std::map<std::string, std::string> expected = {
        {"allocator", "Display allocator diagnostics for all allocators. Args: [-h | help | ]"},
        {"config", "Print the Configuration object. Args: [-h | help | ]"},
        {"debugmsg", "Whether or not to forward the debug messages on the console. Args: [-h | help | on | off | ]"},
        {"director", "director commands, type -h or [director help] to list supported directives"},
        {"exit", "Close connection to the console. Args: [-h | help | ]"},
        {"fileutils", "Flush or print the FileUtils info. Args: [-h | help | flush | ]"},
        {"fps", "Turn on / off the FPS. Args: [-h | help | on | off | ]"},
        {"help", "Print this message. Args: [ ]"},
        {"projection", "Change or print the current projection. Args: [-h | help | 2d | 3d | ]"},
        {"resolution", "Change or print the window resolution. Args: [-h | help | width height resolution_policy | ]"},
        {"scenegraph", "Print the scene graph"},
        {"texture", "Flush or print the TextureCache info. Args: [-h | help | flush | ] "},
        {"touch", "simulate touch event via console, type -h or [touch help] to list supported directives"},
        {"upload", "upload file. Args: [filename base64_encoded_data]"},
        {"version", "print version string "},
    };
    auto client = connect();
    ASSERT_TRUE(client->send("help\n"));
    std::string reply = client->readUntil(kPrompt);
    const std::string heading = "\nAvailable commands:\n";
    ASSERT_EQ(reply.substr(0, heading.size()), heading);
    // Removes the heading and the prompt at the end, leaving only the command lines for
    // parseCommandList.
    reply = reply.substr(heading.size(), reply.size() - heading.size() - kPrompt.size());

    std::string problems;
    // Comparing maps ignores the order of the commands; the trailing blanks in the texture and
    // version help texts are part of what is expected.
    EXPECT_EQ(parseCommandList(reply, &problems), expected);
    EXPECT_EQ(problems, "");
}

TEST_F(ConsoleServer, HelpOfACommandListsItsSubCommands)
{
    struct Case
    {
        const char* line;
        std::string help;
        std::map<std::string, std::string> subCommands;
    };
    const std::map<std::string, std::string> fps = {
        {"on", "Display the FPS on the bottom-left corner."},
        {"off", "Hide the FPS on the bottom-left corner."},
    };
    const Case cases[] = {
        {"fps -h\n", "Turn on / off the FPS. Args: [-h | help | on | off | ]\n", fps},
        {"fps help\n", "Turn on / off the FPS. Args: [-h | help | on | off | ]\n", fps},
        {"touch help\n",
         "simulate touch event via console, type -h or [touch help] to list supported directives\n",
         {{"tap", "touch tap x y: simulate touch tap at (x,y)."},
          {"swipe", "touch swipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2)."}}},
    };
    auto client = connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(client->send(c.line));
        const std::string reply = client->readUntil(kPrompt);
        // A command's help reply starts with its own help line, followed by its sub-command lines
        // in the same column-32 layout, then the prompt.
        ASSERT_EQ(reply.substr(0, c.help.size()), c.help);
        std::string problems;
        EXPECT_EQ(
            parseCommandList(reply.substr(c.help.size(), reply.size() - c.help.size() - kPrompt.size()), &problems),
            c.subCommands);
        EXPECT_EQ(problems, "");
    }
}

TEST_F(ConsoleServer, ACommandThatRemovesOrReplacesItselfFinishes)
{
    struct Case
    {
        const char* name;
        const char* line;
        // What the same line gets afterwards.
        std::string after;
    };
    const Case cases[] = {
        {"a command removes itself", "gone\n", unknown("gone") + kPrompt},
        {"a command replaces itself", "swapped\n", "replacement\n" + kPrompt},
        {"a sub-command removes the command it belongs to", "parent gone\n", unknown("parent gone") + kPrompt},
    };
    // Longer than any short-string buffer: the callback writes what it holds after it acted.
    const std::string held = "what the command holds, written after it acted\n";
    // The callbacks capture the console pointer by value rather than the fixture.
    engine::Console* server = console;
    // The callback removes its own command and only then sends held, which lives in the callback's
    // captures; the test expects those bytes intact, so the running callback has to outlive its
    // removal.
    console->addCommand(engine::ConsoleCommand("gone", "", [server, held](int fd, const std::string&) {
        server->removeCommand("gone");
        engine::ConsoleUtility::sendText(fd, held.data(), held.size(), 0);
    }));
    console->addCommand(engine::ConsoleCommand("swapped", "", [server, held](int fd, const std::string&) {
        // Registering a command under the same name while "swapped" runs replaces it, so the
        // second "swapped" runs the replacement.
        server->addCommand(engine::ConsoleCommand("swapped", "", [](int replyTo, const std::string&) {
            const std::string replacement = "replacement\n";
            engine::ConsoleUtility::sendText(replyTo, replacement.data(), replacement.size(), 0);
        }));
        engine::ConsoleUtility::sendText(fd, held.data(), held.size(), 0);
    }));
    console->addCommand(engine::ConsoleCommand("parent", ""));
    // This sub-command removes its parent command, taking itself away as well, and then still
    // writes held.
    console->addSubCommand("parent", engine::ConsoleCommand("gone", "", [server, held](int fd, const std::string&) {
                               server->removeCommand("parent");
                               engine::ConsoleUtility::sendText(fd, held.data(), held.size(), 0);
                           }));
    auto client = connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(client->send(c.line));
        EXPECT_EQ(client->readUntil(kPrompt), held + kPrompt);
        ASSERT_TRUE(client->send(c.line));
        // Sending the same line again shows what the first run left behind in the command table.
        EXPECT_EQ(client->readUntil(kPrompt), c.after);
    }
}

// Each client's unfinished line waits in its own buffer: the server reads only what has arrived.
TEST_F(ConsoleServer, AClientWithHalfALineHoldsUpNeitherOtherClientsNorStop)
{
    auto slow = connect();
    auto other = connect();
    // The pieces join into "version|version\n" followed by "vers"; the slow client gets its two
    // replies only once the newline arrives, and the other client is answered between the pieces.
    ASSERT_TRUE(slow->send("vers"));
    ASSERT_TRUE(other->send("version\n"));
    EXPECT_EQ(other->readUntil(kPrompt), kVersion + kPrompt);
    ASSERT_TRUE(slow->send("ion|ver"));
    ASSERT_TRUE(other->send("version\n"));
    EXPECT_EQ(other->readUntil(kPrompt), kVersion + kPrompt);
    ASSERT_TRUE(slow->send("sion\nvers"));
    EXPECT_EQ(slow->readUntil(kPrompt), kVersion + kVersion + kPrompt);

    // Stop runs on another thread so a stop that hangs can be detected without hanging the test
    // itself.
    auto stopping = std::async(std::launch::async, [this] { console->stop(); });
    // Far longer than a stop takes (one select timeout); only a server held by the slow client runs into it.
    const bool stopped = stopping.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(stopped);
    if (!stopped) {
        // Closing the slow client is what lets a stop that is stuck on it finish, so that
        // stopping.wait() can return.
        slow->close();
    }
    stopping.wait();
    EXPECT_TRUE(slow->waitForClose());
    // The leftover "vers" never gets a newline, so it is never run and the client gets no reply to
    // it.
    EXPECT_EQ(slow->buffer(), "") << "the unfinished line is not run";
}

TEST_F(ConsoleServer, ExitClosesOnlyThatConnectionAndSkipsTheRestOfTheLine)
{
    auto leaving = connect();
    auto staying = connect();
    // exit closes this connection before "version" runs, and sends nothing first: not even a
    // prompt arrives.
    ASSERT_TRUE(leaving->send("exit|version\n"));
    EXPECT_TRUE(leaving->waitForClose());
    EXPECT_EQ(leaving->buffer(), "");

    ASSERT_TRUE(staying->send("version\n"));
    EXPECT_EQ(staying->readUntil(kPrompt), kVersion + kPrompt);
}

namespace {

// File utilities whose writable folder is a temporary directory.
class WritableFolderFileUtils : public engine::FileUtils
{
public:
    explicit WritableFolderFileUtils(std::string folder) : _folder(std::move(folder)) {}
    std::string getWritablePath() const override { return _folder; }

protected:
    // Checks for a file on disk with access(), so the upload checks see the real files in the
    // temporary folder.
    bool isFileExistInternal(const std::string& filename) const override
    {
        return ::access(filename.c_str(), F_OK) == 0;
    }

private:
    std::string _folder;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

bool exists(const std::string& path)
{
    struct stat info;
    // lstat looks at a symbolic link itself rather than what it points to, so a link left behind
    // counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

// The writable folder is asked once per process, so every upload case shares one folder.
TEST_F(ConsoleServer, UploadsBase64PayloadsIntoTheWritableFolderOnly)
{
    qelt::test::TempHome home;
    const std::string outside = home.makeDirectory("outside");
    const std::string folder = home.makeDirectory("outside/writable");
    // The trailing slash makes the writable path a folder prefix that file names are joined to.
    engine::FileUtils::replaceInstance(new WritableFolderFileUtils(folder + "/"));
    const std::string target = home.writeFile("outside/target", "keep");
    // A link inside the writable folder that points at a file outside it, so an upload through the
    // link can be checked to fail.
    ASSERT_EQ(::symlink(target.c_str(), (folder + "/link").c_str()), 0);

    struct Case
    {
        const char* name;
        std::string line;
        std::string reply;
        std::string file; // empty: no file may appear
        std::string contents;
    };
    const std::string invalidName = "upload: invalid file name!\n";
    const std::string cannotCreate = "can't create file!\n";
    // Payloads are base64 in groups of four characters: "QUJDREVGRw" has 10 characters, so two
    // whole groups give 6 bytes and the last 2 are dropped. For rejected names, the expected
    // replies show that the text after the point of failure is run as another command.
    const Case cases[] = {
        {"one group", "upload data.bin QUJD\n", kPrompt, "data.bin", "ABC"},
        {"padding", "upload pad.bin QUI=\n", kPrompt, "pad.bin", "AB"},
        {"several groups, unfinished one dropped", "upload many.bin QUJDREVGRw\n", kPrompt, "many.bin", "ABCDEF"},
        {"existing file truncated", "upload data.bin QQ==\n", kPrompt, "data.bin", "A"},
        {"colon", "upload a:b QUJD\n", invalidName + kPrompt + unknown("b QUJD") + kPrompt, "", ""},
        {"slash climbing out", "upload ../escape QUJD\n", invalidName + kPrompt + unknown("escape QUJD") + kPrompt, "",
         ""},
        {"backslash", "upload a\\b QUJD\n", invalidName + kPrompt + unknown("b QUJD") + kPrompt, "", ""},
        {"bar", "upload a|b QUJD\n", invalidName + kPrompt + unknown("b QUJD") + kPrompt, "", ""},
        {"tab", "upload a\tb QUJD\n", invalidName + kPrompt + unknown("b QUJD") + kPrompt, "", ""},
        {"dot dot", "upload .. QUJD\n", cannotCreate + kPrompt + unknown("QUJD") + kPrompt, "", ""},
        {"link out of the folder", "upload link QUJD\n", cannotCreate + kPrompt + unknown("QUJD") + kPrompt, "", ""},
    };
    auto client = connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(client->send(c.line));
        EXPECT_EQ(client->readUntil(c.reply), c.reply);
        // Rejected cases name no file here; whether they wrote anything is checked after the loop.
        if (!c.file.empty()) {
            EXPECT_EQ(readFile(folder + "/" + c.file), c.contents);
        }
    }
    // An upload that arrives in pieces holds up no other client meanwhile.
    auto other = connect();
    // "QU", "JDRE" and "VG" join into 8 characters, two whole groups, which is expected to give
    // the 6 bytes "ABCDEF".
    ASSERT_TRUE(client->send("upload split.bin QU"));
    ASSERT_TRUE(other->send("version\n"));
    EXPECT_EQ(other->readUntil(kPrompt), kVersion + kPrompt);
    ASSERT_TRUE(client->send("JDRE"));
    ASSERT_TRUE(other->send("version\n"));
    EXPECT_EQ(other->readUntil(kPrompt), kVersion + kPrompt);
    ASSERT_TRUE(client->send("VG\n"));
    EXPECT_EQ(client->readUntil(kPrompt), kPrompt);
    EXPECT_EQ(readFile(folder + "/split.bin"), "ABCDEF");

    // The target outside the folder keeps its contents, and neither the escaping upload nor the
    // first part of a rejected name left a file.
    EXPECT_EQ(readFile(target), "keep");
    EXPECT_FALSE(exists(outside + "/escape"));
    EXPECT_FALSE(exists(folder + "/a"));
    EXPECT_FALSE(exists(folder + "/escape"));

    // Drops the replacement FileUtils so later tests do not get a writable folder inside a home
    // that is about to be removed.
    engine::FileUtils::destroyInstance();
}

TEST_F(ConsoleServer, ForwardsLogLinesToEveryClientOnlyWhileOn)
{
    // Logged lines go to this console; it is reset to null at the end so later logging does not
    // reach a console that has been released.
    engine::setLogConsole(console);
    auto first = connect();
    auto second = connect();

    // Captures stdout so the logged lines do not clutter the test output; the captured text is
    // thrown away later.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(first->send("debugmsg on\n"));
    EXPECT_EQ(first->readUntil(kPrompt), kPrompt);
    engine::log("forwarded %d", 1);
    engine::log("forwarded %d", 2);
    // Turning forwarding on from one client sends log lines to every connected client, in the
    // order they were logged.
    EXPECT_EQ(first->readUntil("forwarded 2\n"), "forwarded 1\nforwarded 2\n");
    EXPECT_EQ(second->readUntil("forwarded 2\n"), "forwarded 1\nforwarded 2\n");

    ASSERT_TRUE(first->send("debugmsg off\n"));
    EXPECT_EQ(first->readUntil(kPrompt), kPrompt);
    engine::log("kept back");
    // Forwarding is off when the line is logged, so nothing was queued; the next reply comes alone.
    ASSERT_TRUE(second->send("version\n"));
    EXPECT_EQ(second->readUntil(kPrompt), kVersion + kPrompt);
    EXPECT_EQ(first->drain(), "");
    // Nothing is left queued for forwarding either, because the line was logged while forwarding
    // was off.
    EXPECT_EQ(console->takeDebugMessages(), std::vector<std::string>{});
    testing::internal::GetCapturedStdout();
    engine::setLogConsole(nullptr);
}

TEST_F(ConsoleServer, ListeningAgainNeedsAStopFirst)
{
    int otherPort = 0;
    const int other = testsupport::openLoopbackListener(&otherPort);
    ASSERT_GE(other, 0);

    testing::internal::CaptureStdout();
    // A second listen while serving is refused with a printed message, and the console keeps its
    // first socket.
    EXPECT_FALSE(console->listenOnDescriptor(other));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "Console already started. 'stop' it before calling 'listen' again\n"),
              std::string::npos);

    console->stop();
    // After a stop, the same console can listen on another descriptor and greet clients there.
    ASSERT_TRUE(console->listenOnDescriptor(other));
    ConsoleClient client(otherPort);
    EXPECT_EQ(client.readUntil(kPrompt), kPrompt);
}

namespace {

// A loopback port that nothing listens on at the moment.
int freeLoopbackPort()
{
    // A listener is opened only to get a free port number, and then closed so listenOnPort can
    // bind that port itself.
    int port = 0;
    const int fd = testsupport::openLoopbackListener(&port);
    ::close(fd);
    return port;
}

} // namespace

TEST(Console, ListensOnLoopbackUnlessAnotherAddressIsNamed)
{
    struct Case
    {
        const char* name;
        std::string bindAddress;
        std::string announced;
    };
    const Case cases[] = {
        {"no address", "", "Console: IPV4 server is listening on 127.0.0.1:"},
        {"named address", "127.0.0.2", "Console: IPV4 server is listening on 127.0.0.2:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Console* console = new engine::Console();
        console->setBindAddress(c.bindAddress);
        const int port = freeLoopbackPort();
        testing::internal::CaptureStdout();
        const bool listening = console->listenOnPort(port);
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(listening);
        EXPECT_NE(output.find(c.announced + std::to_string(port) + "\n"), std::string::npos) << output;
        EXPECT_FALSE(console->isIpv6Server());
        // Only the loopback case is connected to, since ConsoleClient takes just a port.
        if (c.bindAddress.empty()) {
            ConsoleClient client(port);
            EXPECT_EQ(client.readUntil(kPrompt), kPrompt);
        }
        console->stop();
        console->release();
    }
}

TEST_F(ConsoleServer, ClosesAClientWhoseDescriptorSelectCannotWatch)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    // The soft limit can be raised only up to the hard limit, so the test is skipped when the hard
    // limit cannot reach past FD_SETSIZE.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < FD_SETSIZE + 16) {
        GTEST_SKIP() << "the descriptor limit cannot reach past FD_SETSIZE";
    }
    limit.rlim_cur = FD_SETSIZE + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

    // Fill every descriptor below FD_SETSIZE, except a few for the client end of the connection.
    std::vector<int> fillers;
    // Opens /dev/null until every descriptor below FD_SETSIZE is in use, stopping at FD_SETSIZE -
    // 1.
    for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0 && fd < FD_SETSIZE; fd = ::open("/dev/null", O_RDONLY)) {
        fillers.push_back(fd);
        if (fd == FD_SETSIZE - 1) {
            break;
        }
    }
    // Two spare low descriptors: one for the client's socket, one for the console's "watched" client later.
    ::close(fillers.back());
    fillers.pop_back();

    {
        // With the low descriptors in use, the console's end of this connection is expected to
        // land at or above FD_SETSIZE, out of select's reach; the console is expected to close it
        // without sending anything, not even the prompt.
        ConsoleClient tooHigh(port);
        ASSERT_TRUE(tooHigh.connected());
        EXPECT_TRUE(tooHigh.waitForClose());
        EXPECT_EQ(tooHigh.buffer(), "");
    }

    // Freeing the fillers and restoring the old limit lets the final check show that the console
    // still serves new clients.
    for (int fd : fillers) {
        ::close(fd);
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    auto client = connect();
    ASSERT_TRUE(client->send("version\n"));
    EXPECT_EQ(client->readUntil(kPrompt), kVersion + kPrompt);
}

TEST_F(ConsoleServer, AClientThatStopsReadingIsDroppedWithoutHoldingUpTheOthers)
{
    engine::setLogConsole(console);
    testing::internal::CaptureStdout();
    // The other client watches the log.
    auto other = connect();
    ASSERT_TRUE(other->send("debugmsg on\n"));
    EXPECT_EQ(other->readUntil(kPrompt), kPrompt);

    // A client that asks for some 6 MB of help and reads none of it: far more than the sockets hold.
    auto stalled = connect();
    // A small receive buffer makes the stalled client's socket fill up quickly.
    stalled->setReceiveBufferSize(4096);
    std::string line;
    // 100 copies of "help|" make 500 characters, and the final "help\n" brings the line to 505,
    // under the 511 cut. That gives 101 help commands per line and 6060 over the 60 lines.
    while (line.size() + 5 <= 500) {
        line += "help|";
    }
    line += "help\n";
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(stalled->send(line));
    }
    // It is dropped, and the console goes on serving everyone else.
    EXPECT_NE(other->readUntil("does not take its replies").find("does not take its replies"), std::string::npos);
    ASSERT_TRUE(other->send("version\n"));
    EXPECT_NE(other->readUntil(kVersion + kPrompt).find(kVersion + kPrompt), std::string::npos);
    // What the dropped client finds is the replies up to the cut, then the end of the connection.
    EXPECT_TRUE(stalled->waitForClose());
    testing::internal::GetCapturedStdout();
    engine::setLogConsole(nullptr);
}
