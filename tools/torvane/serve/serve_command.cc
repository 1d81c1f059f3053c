// torvane serve: the recording in a browser. One loader thread is the only
// user of the library; HTTP requests on the server's threads answer from
// the snapshot it published last.
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "clips/stamp.h"
#include "commands/commands.h"
#include "commands/library_options.h"
#include "commands/shared_options.h"
#include "commands/time_options.h"
#include "host/host.h"
#include "library/database_files.h"
#include "library/library_settings.h"
#include "platform/platform.h"
#include "serve/interval_video.h"
#include "serve/recording_changes.h"
#include "serve/recording_loader.h"
#include "serve/serve_routes.h"
#include "time/seconds.h"

namespace torvane::tool {

namespace {

// ParseOptions reads the arguments by this declaration; an option added here has an effect only
// once ParseServeRequest or a function it calls reads it too.
CommandDecl ServeDeclaration() {
  CommandDecl serve;
  serve.name = "serve";
  serve.options = LibraryOptions(/*read_only=*/false);
  serve.options.insert(
      serve.options.end(),
      {ModeOption(),
       RefreshOption(),
       MaxClipOption(),
       {"--listen", 0, "HOST:PORT",
        "the address to listen on (default 127.0.0.1:8080; port 0 picks a free one, and the "
        "address printed says which). An address other than the loopback needs --token"},
       {"--token", 0, "TOKEN",
        "every request must carry TOKEN: as a cookie, which the printed address (/?token=TOKEN) "
        "sets, or as the header \"Authorization: Bearer TOKEN\""},
       {"--interval", 0, "S",
        "seconds between two looks at the files (default 1); a write is seen at once where the "
        "host tells of it (inotify on Linux)"}});
  serve.about =
      "Serves the recording over HTTP: a page with the timeline of every camera and\n"
      "sub-index, zoomable from the whole recording to seconds, that follows the\n"
      "recording live, lists the clips of a span and exports an interval; and the JSON\n"
      "API behind it (docs/serve.md). Prints the address to open on standard output,\n"
      "then serves until interrupted (Ctrl+C, SIGTERM), and exits with status 0.\n"
      "\n"
      "The library runs with its read-only switch: nothing is written. The databases\n"
      "are loaded again when one changes; the database lock is held only during a\n"
      "load. No path from a request is opened: a clip file is named by its camera,\n"
      "sub-index and stamp, and read from the path the tables hold.\n";
  serve.closing =
      "Exit status: 0 stopped, 1 the address cannot be listened on, 2 a wrong\n"
      "argument or a missing folder.\n";
  return serve;
}

struct ServeRequest {
  LibrarySettings settings;
  uint16_t mode = kRecorderMode;
  // An explicit --mode equal to the default cannot be told from an absent one by its value, so
  // this is kept beside it; StartLibrary takes both.
  bool mode_given = false;
  bool refresh = false;
  int64_t max_clip = kNoMaxClip;
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string token;
  // In milliseconds: 1000 is the one second the help text names as the default.
  int64_t interval = 1000;
};

// Goes by the spelling alone. The IPv6 form is compared without brackets, because ParseListen has
// taken them off by then.
bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.compare(0, 4, "127.") == 0;
}

// HOST:PORT, HOST possibly "[::1]".
bool ParseListen(const std::string& text, std::string* host, int* port) {
  // The last colon separates the port, as an IPv6 host has colons of its own: "[::1]:8080" splits
  // into "[::1]" and 8080, and the host then loses its brackets.
  const size_t colon = text.rfind(':');
  int64_t number = 0;
  // The test for '-' stands apart from `number < 0`, which a "-0" read as 0 would pass.
  if (colon == std::string::npos || !ParseDecimal(text.substr(colon + 1), &number) || number < 0 ||
      number > 65535 || text[colon + 1] == '-') {
    return false;
  }
  *host = text.substr(0, colon);
  if (host->size() >= 2 && host->front() == '[' && host->back() == ']') {
    *host = host->substr(1, host->size() - 2);
  }
  *port = static_cast<int>(number);
  // ":8080" leaves an empty host and is refused.
  return !host->empty();
}

// Fills `request` from the parsed options. Returns -1 when the command can go on, or the exit
// status after the error has been reported, which RunServeCommand returns as it is.
int ParseServeRequest(const std::string& command, const CommandLine& line, ServeRequest* request) {
  if (!line.positional().empty()) {
    return UsageError(command, "unexpected argument \"" + line.positional()[0] + "\"");
  }
  std::string error;
  int64_t mode = 0;
  TimeSelection times;
  if (!line.Integer("--mode", 0, 65535, kRecorderMode, &mode, &error) ||
      !ReadTimeOptions(line, &times, &error)) {
    return UsageError(command, error);
  }
  request->mode = static_cast<uint16_t>(mode);
  request->mode_given = line.Has("--mode");
  request->refresh = line.Has("--refresh");
  request->max_clip = times.max_clip;
  if (line.Has("--listen") &&
      !ParseListen(line.Value("--listen"), &request->host, &request->port)) {
    return UsageError(command, "--listen must be HOST:PORT such as 127.0.0.1:8080, not \"" +
                                   line.Value("--listen") + "\"");
  }
  request->token = line.Value("--token");
  // The token goes unescaped into the printed address and the Set-Cookie header, so it is held to
  // characters that need no escaping in either. A --token that is given but empty is an error,
  // since an empty token means further on that none is needed.
  if (line.Has("--token") &&
      (request->token.empty() ||
       request->token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij"
                                        "klmnopqrstuvwxyz0123456789-_.~") != std::string::npos)) {
    return UsageError(command, "--token must be letters, digits and - _ . ~ only");
  }
  // Has to follow the reading of both --listen and --token, as it weighs one against the other.
  if (!IsLoopback(request->host) && request->token.empty()) {
    return UsageError(command, "--listen " + request->host +
                                   " is reachable from other machines: give a --token too");
  }
  if (line.Has("--interval") &&
      (!ParseSeconds(line.Value("--interval"), &request->interval) || request->interval <= 0)) {
    return UsageError(command, "--interval must be a number of seconds above 0, not \"" +
                                   line.Value("--interval") + "\"");
  }
  if (!ReadLibrarySettings(line, &request->settings, &error)) {
    ReportError(command, error);
    return kExitUsage;
  }
  // Whatever the command line says, the server writes nothing.
  request->settings.read_only = true;
  return -1;
}

// Puts back the brackets that ParseListen removed: "::1" becomes "[::1]", without which the colons
// of the host would run into the one before the port.
std::string HostForUrl(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

void Configure(httplib::Server* server) {
  // Event streams and exports hold a thread each while they run; their
  // numbers are bounded below this.
  server->new_task_queue = [] { return new httplib::ThreadPool(64); };
  // The timeouts bound how long a stalled or idle client can keep one of the pool's threads.
  server->set_read_timeout(std::chrono::seconds(5));
  server->set_write_timeout(std::chrono::seconds(5));
  server->set_keep_alive_timeout(5);
  server->set_keep_alive_max_count(100);
  // The routes read no request body, so a small limit is enough.
  server->set_payload_max_length(8 * 1024);
  // An answer goes out at once rather than waiting for the client's
  // acknowledgement of its headers; accepted connections take the option
  // from the listening socket.
  server->set_socket_options([](int socket) {
    // Setting a callback of one's own replaces the library's default one, so the default options
    // are applied here first.
    httplib::default_socket_options(socket);
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  });
}

// Blocks or unblocks the stop signals for the calling thread (and the
// threads it starts from then on).
void MaskStopSignals(int how) {
  sigset_t signals;
  sigemptyset(&signals);
  for (int stop : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, stop);
  pthread_sigmask(how, &signals, nullptr);
}

}  // namespace

// Parses, starts the library, binds the address, waits for the first load and only then prints the
// address and serves. A wrong argument or a library that does not start gives kExitUsage; an
// address that cannot be bound, or serving that fails, gives kExitFailed.
int RunServeCommand(const std::vector<std::string>& args) {
  const std::string command = "serve";
  CommandLine line;
  int status = ParseOptions(ServeDeclaration(), args, &line);
  if (status >= 0) return status;
  ServeRequest request;
  status = ParseServeRequest(command, line, &request);
  if (status >= 0) return status;
  AviLibraryScope avi_library;
  LoaderSettings loader_settings;
  std::string error;
  if (!StartLibrary(request.settings, request.mode_given, request.mode, &loader_settings.location,
                    &error)) {
    ReportError(command, error);
    return kExitUsage;
  }
  loader_settings.mode = request.mode;
  loader_settings.refresh = request.refresh;
  loader_settings.max_clip = request.max_clip;

  httplib::Server server;
  Configure(&server);
  int port = request.port;
  // Bound before the first load, so that an address in use is reported without waiting for the
  // databases. For port 0 the system picks the port, and the number it picked goes into the
  // printed address and the accepted hosts.
  if (port == 0) {
    port = server.bind_to_any_port(request.host);
  } else if (!server.bind_to_port(request.host, port)) {
    port = -1;
  }
  const std::string address = HostForUrl(request.host) + ":" + std::to_string(port);
  if (port <= 0) {
    // Names request.port, because `port` no longer holds the number asked for after a failure.
    ReportError(command, "cannot listen on " + HostForUrl(request.host) + ":" +
                             std::to_string(request.port) + ": " + LastErrorReason());
    return kExitFailed;
  }
  // The routes and the loader thread hold pointers to these locals, so the thread has to be joined
  // before this function returns.
  SnapshotStore store;
  EventStream events(4096);
  ServeContext context;
  context.store = &store;
  context.events = &events;
  context.ffmpeg = FindFfmpeg();
  context.token = request.token;
  context.hosts = {address};
  if (IsLoopback(request.host)) {
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
      context.hosts.push_back(std::string(name) + ":" + std::to_string(port));
    }
  }
  AddRoutes(&context, &server);

  RecordingChanges changes(platform::Platform::Default().HostPath(loader_settings.location.folder),
                           std::chrono::milliseconds(request.interval));
  RecordingLoader loader(loader_settings, &store, &events);
  std::promise<void> first_load;
  // The stop signals reach the loader thread alone, whose change waiter
  // handles them and reads the stop it notes; the server's threads, started
  // from this one, never take them.
  MaskStopSignals(SIG_BLOCK);
  std::thread loader_thread([&] {
    // Undoes the block this thread inherited from the one that started it.
    MaskStopSignals(SIG_UNBLOCK);
    loader.Load();
    // Lets the main thread print the address; later loads follow changes until WaitForChange
    // returns false.
    first_load.set_value();
    while (changes.WaitForChange()) loader.Load();
    // Closed before the server stops, so that event streams waiting for news can end and give back
    // their threads.
    events.Close();
    server.stop();
  });
  // Nobody is given the address before there is a loaded recording to answer from.
  first_load.get_future().wait();
  std::string url = "http://" + address + "/";
  if (!request.token.empty()) url += "?token=" + request.token;
  std::printf("%s\n", url.c_str());
  // Standard output is fully buffered when it is a pipe, and a program waiting there for the
  // address would get nothing while the server runs.
  std::fflush(stdout);
  // Blocks until the loader thread calls stop(), or until listening fails.
  const bool served = server.listen_after_bind();
  if (!served) {
    ReportError(command, "stopped serving " + address + ": " + LastErrorReason());
    // Ends the loader's wait as a stop does.
    ::kill(::getpid(), SIGTERM);
  }
  // Also required after a failure: destroying a thread that is still joinable terminates the
  // process.
  loader_thread.join();
  return served ? kExitOk : kExitFailed;
}

}  // namespace torvane::tool
