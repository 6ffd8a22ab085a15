#pragma once
// Reading download records from their JSON form, in object or positional form.

#include <string_view>
#include <vector>

#include "download_record.h"
#include "error.h"
#include "json_tree.h"

namespace yorv::engine {

// Readers of the JSON form; every error carries " at line {} column {}". Secrets that cannot be unprotected
// are dropped without failing the read.
Status deserialize_download_record(const JsonValue &value, DownloadRecord &out);
Status deserialize_request_headers(const JsonValue &value, RequestHeaders &out);
Status deserialize_segments(const JsonValue &value, std::vector<Segment> &out);
Status deserialize_download_kind(const JsonValue &value, DownloadKind &out);
Status deserialize_download_status(const JsonValue &value, DownloadStatus &out);

// Parses a whole list document: a JSON array of records in object or positional form.
Result<std::vector<DownloadRecord>> parse_download_list_text(std::string_view text);
// The same with the parser's options; records are read on the parser's threads as their elements come.
Result<std::vector<DownloadRecord>> parse_download_list_text(std::string_view text,
                                                             const JsonParseOptions &options);

} // namespace yorv::engine
