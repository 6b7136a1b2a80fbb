#pragma once

// What a manifest may name: a Name or RemoteName is one plain path segment, never a way out of the
// installation or the download folder.

#include <string_view>

namespace Orrelan::Patcher {

// True when the name has surrounding white space, contains "..", any of * ? \ / :, is "." or is
// empty. Apply it to the decoded attribute value (after the XML reader resolved entities).
bool IsBadName(std::string_view name);

}  // namespace Orrelan::Patcher
