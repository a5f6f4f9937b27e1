/*
 * Runs a real binkd as a child process and builds the configuration texts that let two scratch
 * nodes exchange files over loopback. A test takes ports from FreePort, writes them into both
 * nodes' PairBinkdConfig, starts the daemon on the called node with StartAnswerer and then calls
 * it with Poll. The daemon's process id is the only state kept: StartAnswerer sets it, and Stop
 * signals and reaps that process. Readiness is read from /proc, so this needs Linux.
 */
#include "e2e/binkd_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace kv::test {
namespace {

// Whether a TCP socket listens on the port (binkd may bind every address,
// IPv4 or IPv6), read from the kernel's tables so that no probing
// connection reaches binkd as a session.
bool Listens(int port) {
  char suffix[8];
  // The kernel prints the port as four upper-case hex digits after the address: port 24554 becomes
  // ":5FEA".
  std::snprintf(suffix, sizeof suffix, ":%04X", port);
  for (const char* tableName : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream table(tableName);
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
      // "sl: local_address rem_address st ...", state 0A is LISTEN.
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      // The size test comes before the subtraction, because size() - 5 would wrap on a shorter
      // field and compare would throw.
      if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, suffix) == 0) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::string tBinkdPeer::Program() {
  // Debian installs binkd in /usr/sbin, which a CI shell's PATH may lack.
  if (access("/usr/sbin/binkd", X_OK) == 0) return "/usr/sbin/binkd";
  return std::system("command -v binkd >/dev/null 2>&1") == 0 ? "binkd" : "";
}

// Binding to port 0 makes the kernel pick an unused port, which getsockname reads back. The socket
// is closed so that binkd can bind the number itself; 0 means a step failed.
int tBinkdPeer::FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

bool tBinkdPeer::StartAnswerer(const std::filesystem::path& config, int port) {
  std::string program = Program();
  // One object holds one process: a second start would overwrite pid_ and leave the first daemon
  // without anyone to reap it.
  if (program.empty() || pid_ > 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    std::string cfg = config.string();
    execlp("timeout", "timeout", "60", program.c_str(), "-s", cfg.c_str(),
           static_cast<char*>(nullptr));
    // Reached only when execlp fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, and the parent's waitpid sees the child end.
    _exit(127);
  }
  pid_ = pid;
  for (int i = 0; i < 500; ++i) {
    if (Listens(port)) return true;
    // A daemon that ended early is reaped here, so pid_ must be cleared or Stop would signal a
    // number that may belong to another process.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // After 500 waits of 10 ms the child may still run; pid_ stays set so that Stop or the
  // destructor ends it.
  return false;
}

void tBinkdPeer::Stop() {
  if (pid_ <= 0) return;
  // timeout passes the signal on to binkd and ends with it.
  kill(pid_, SIGTERM);
  (void)waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int tBinkdPeer::Poll(const std::filesystem::path& config, const std::string& address) {
  std::string cmd = "timeout 30 " + Program() + " -p -P " + address + " '" + config.string() +
                    "' >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  // A session cut off by timeout yields 124, and a shell that did not exit normally yields -1, so
  // neither passes for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PairNodeConfig(const tScratchNode& node, const std::string& address,
                           const std::string& users, const std::string& area,
                           const std::string& extraGeneral) {
  // `users` is pasted between two section headings, so its last line must end in CR LF too.
  const std::string root = node.Root().string() + "/fido/";
  return "[GENERAL]\r\nLOG=" + root + "kelvane.log\r\nDispLevel=0\r\nCREATEDIRS=Y\r\n" +
         extraGeneral + "FLAGDIR=" + root + "flags\r\nINBOUND=" + root + "inbound\r\n" +
         "OBTYPE=BT\r\nOUTBOUND=" + root + "outbound\r\nTICOUT=" + root + "ticout\r\n" +
         "NETMAIL=F" + root + "netmail\r\nBAD=" + root + "bad\r\nPASSTHROUGH=" + root +
         "pt\r\nMAXDUPEAGE=30\r\nLOCALPWD=LOCAL\r\nSYSOP=Sysop\r\nBBS=BBS\r\n" +
         "[ADDRESSES]\r\nA=" + address + "\r\n[GROUPS]\r\nG=1,Files\r\n" +
         "[FILEAREAS]\r\nAREA=FILES\r\nPATH=" + root + "files/" + area + "\r\nADDR=" + address +
         "\r\nFLAGS=CRC,DUPE\r\n[USER]\r\n" + users + "[MGRNAMES]\r\nMGRNAME=FileFix\r\n";
}

std::string PairBinkdConfig(const tScratchNode& node, const std::string& address, int port,
                            const std::string& peer, int peerPort) {
  // Inbound and outbound are the directories PairNodeConfig names, so binkd sends what TOSS queued
  // and TOSS finds what binkd received. Addresses come without a domain, as "@fidonet" is added
  // here.
  const std::string root = node.Root().string();
  const std::string answer = std::to_string(port);
  // bindaddr only chooses the address of outgoing calls: listen keeps the
  // answering side on loopback.
  return "sysname \"Kelvane test\"\nsysop \"Sysop\"\nlocation \"Loopback\"\n"
         "nodeinfo 115200,TCP,BINKP\naddress " +
         address + "@fidonet\n" + "domain fidonet \"" + root + "/fido/outbound\" 2\n" +
         "inbound \"" + root + "/fido/inbound\"\ntemp-inbound \"" + root + "/fido/binkd-tmp\"\n" +
         "iport " + answer + "\nlisten 127.0.0.1:" + answer + "\n" + "log \"" + root +
         "/binkd.log\"\nloglevel 4\n" + "node " + peer +
         "@fidonet 127.0.0.1:" + std::to_string(peerPort) + " -\n";
}

}  // namespace kv::test
