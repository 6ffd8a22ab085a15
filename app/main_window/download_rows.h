#pragma once
// One download as a row of the main window's list: its status, detail, size and speed texts.

#include "download_texts.h"
#include "manager.h"
#include "row_records.h"

namespace yorv::app {

// The row of one download; `selected` is false.
ui::DownloadRowData build_download_row(const engine::DownloadView &view);

} // namespace yorv::app
