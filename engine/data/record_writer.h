#pragma once
// The JSON form of download records as downloads.json holds them: written straight into text, in the pretty
// layout, with large lists written on several threads.

#include <string>
#include <vector>

#include "download_record.h"
#include "error.h"

namespace yorv::engine {

// The record's JSON form as an element of the list array (indentation level 1), appended to `out`. Fails only
// on a path that is not valid UTF-8. The two secrets are written protected, or as null when protection fails.
Status serialize_download_record(const DownloadRecord &record, std::string &out);

// The whole list document in the pretty layout: "[]" when empty, no final line feed.
Result<std::string> download_list_text(const std::vector<DownloadRecord> &records);

} // namespace yorv::engine
