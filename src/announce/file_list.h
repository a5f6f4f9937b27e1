// The text both announcements share: the list of an area's new files, and
// the tear line of a new message.
#pragma once

#include <string>

#include "msgbase/msg_base.h"
#include "tic/run_lists.h"

namespace kv {

// "Area: {tag}", a ruler, then one entry per file: name, date, size and
// description, the description's further lines indented to its column.
void AddFileList(std::string& text, const tNewFileArea& area);

}  // namespace kv
