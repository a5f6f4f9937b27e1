// A node on the in-memory host for FileFix tests: its configuration read into
// a run, requests written as *.MSG files into its netmail directory, SCAN run,
// and the stored messages, the log and the configuration model looked at.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "run/run.h"

namespace kv::test {

// The sections of the test node, by name. GENERAL uses POSIX paths below
// /fido; NETMAIL is F/fido/netmail. Links: Harry Hub (2:240/1, password
// SECRET, every permission, connected to the auto-create template
// AUTOCREATE:1 as well), Nora Nobody (2:240/2, password NORA, none), Otto
// Own (3:33/7, OWNADDR 3:33/1).
std::map<std::string, std::string> FileFixSections();

// A netmail as another program stores it.
struct tRequest {
  std::string From = "Harry Hub";
  std::string To = "FileFix";
  std::string Subject = "secret";
  std::string Orig = "2:240/1";
  std::string Dest = "2:240/500";
  bool Intl = true;  // an INTL line carries the zones
  uint16_t Attr = 0;
  std::vector<std::string> Lines;  // the text, each line ended by CR
};

// A stored message, decoded field by field.
struct tStoredMsg {
  std::string From, To, Subject;
  uint16_t OrigNet = 0, OrigNode = 0, DestNet = 0, DestNode = 0;
  uint16_t ReplyTo = 0, Attr = 0, NextReply = 0;
  std::vector<std::string> Lines;  // the text split at CR, without the NUL
  // The lines between the control lines that begin the text (MSGID first)
  // and the empty line before the tear line.
  [[nodiscard]] std::vector<std::string> Body() const;
};

// The bytes of a *.MSG file holding the request (FTS-0001 header and text).
[[nodiscard]] std::string EncodeMsg(const tRequest& request);
[[nodiscard]] tStoredMsg DecodeMsg(std::string_view bytes);

// A case's description as a test name: what is not a letter or a digit
// becomes "_".
[[nodiscard]] std::string CaseName(std::string_view description);

constexpr uint16_t kAttrPrivate = 0x0001;
constexpr uint16_t kAttrReceived = 0x0004;
constexpr uint16_t kAttrKillSent = 0x0080;
constexpr uint16_t kAttrLocal = 0x0100;

class tFileFixWorld {
 public:
  tFileFixWorld() : run_(faulty_) {}

  // Writes /fido/kelvane.cfg from the sections and reads it into the run;
  // the exit code of the reading.
  int ReadConfig(const std::map<std::string, std::string>& sections);
  // Writes the request as N.msg.
  void PutRequest(int number, const tRequest& request);
  // SCAN; its exit code.
  int Scan();

  [[nodiscard]] std::vector<int> Numbers();
  [[nodiscard]] tStoredMsg Message(int number);
  // The messages numbered above `number`, in order.
  [[nodiscard]] std::vector<tStoredMsg> MessagesAfter(int number);
  // The first body line of each of them ("<no body>" for one without).
  [[nodiscard]] std::vector<std::string> FirstLinesAfter(int number);
  // "{level} {text}" of every log line the last Scan wrote.
  [[nodiscard]] std::vector<std::string> Log();
  // The USER section as it would be written back.
  [[nodiscard]] std::string UserSection() const;

  tMemPlatform& Platform() { return platform_; }
  // The host SCAN runs on: the in-memory one, failing where a test says.
  tFaultyPlatform& Faults() { return faulty_; }
  tRun& Run() { return run_; }
  tUser& User(const std::string& name);
  tFileArea& Area(const std::string& tag);

 private:
  tMemPlatform platform_;
  tFaultyPlatform faulty_{platform_};
  tOwnedRun run_;
  size_t logStart_ = 0;
};

}  // namespace kv::test
