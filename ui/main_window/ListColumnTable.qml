import QtQuick

// The download list's optional columns in their display order: visibility field, sort key,
// captions, width and alignment, and for the rows the record field a cell shows, its colour
// ("accent", "text", "muted" or "status") and whether its text follows two blanks. The header and
// the rows read the same table.
QtObject {
    readonly property var columns: [
        { field: "q", key: "", en: "Q", ar: "ق", width: 26, align: Text.AlignHCenter, role: "q", tone: "accent", spaced: false },
        { field: "size", key: "size", en: "Size", ar: "الحجم", width: 82, align: Text.AlignRight, role: "size", tone: "text", spaced: false },
        { field: "status", key: "status", en: "Status", ar: "الحالة", width: 110, align: Text.AlignHCenter, role: "status", tone: "status", spaced: false },
        { field: "eta", key: "eta", en: "Time left", ar: "الوقت المتبقي", width: 74, align: Text.AlignRight, role: "eta", tone: "text", spaced: false },
        { field: "speed", key: "speed", en: "Transfer rate", ar: "سرعة النقل", width: 92, align: Text.AlignRight, role: "speed", tone: "text", spaced: false },
        { field: "last", key: "date", en: "Last Try Date", ar: "آخر محاولة", width: 118, align: Text.AlignHCenter, role: "last_try", tone: "muted", spaced: false },
        { field: "desc", key: "desc", en: "Description", ar: "الوصف", width: 170, align: Text.AlignLeft, role: "description", tone: "muted", spaced: true },
        { field: "added", key: "added", en: "Date Added", ar: "تاريخ الإضافة", width: 118, align: Text.AlignHCenter, role: "added", tone: "muted", spaced: false },
        { field: "saveto", key: "saveto", en: "Save To", ar: "الحفظ في", width: 190, align: Text.AlignLeft, role: "save_to", tone: "muted", spaced: true },
        { field: "referer", key: "referer", en: "Referer", ar: "المُحيل (Referer)", width: 190, align: Text.AlignLeft, role: "referer", tone: "muted", spaced: true },
        { field: "parent_page", key: "parent", en: "Parent Web Page", ar: "صفحة الويب الأصلية", width: 190, align: Text.AlignLeft, role: "parent_page", tone: "muted", spaced: true }
    ]

    // The columns that `visible` (a visible_columns record) switches on.
    function shown(visible) {
        if (!visible)
            return []
        return columns.filter(c => visible[c.field] === true)
    }

    function total_width(visible) {
        return shown(visible).reduce((sum, c) => sum + c.width, 0)
    }
}
