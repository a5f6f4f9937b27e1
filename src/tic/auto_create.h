// Creating an unknown area from a template when a link may do so.
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"
#include "config/config_file.h"
#include "tic/run_context.h"
#include "tic/run_lists.h"
#include "tic/tic_file.h"

namespace kv {

// Appends a new area for the TIC's tag, cloned from the template
// "AUTOCREATE:{group}" of the sender's auto-create group, and records it in
// the configuration file; sets the TIC's Reason to 3 when there is no template.
void AutoCreateArea(tRun& run, tTic& tic, tUser& sender, tRunLists& lists);

// Whether the area name is that of a template ("AUTOCREATE:" and a group):
// a template is no area that files are tossed into.
[[nodiscard]] bool IsAutoCreateTemplate(std::string_view name);

// The directory of a new area below the template's path, from its tag: the
// levels and shortening of SPLITDIRS and LONGDIRNAMES, never leaving the
// template's directory.
[[nodiscard]] std::string AutoAreaPath(std::string_view templatePath, std::string_view tag,
                                       bool splitDirs, bool longDirNames);

}  // namespace kv
