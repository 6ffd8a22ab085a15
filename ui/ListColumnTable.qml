import QtQuick

// The download list's optional columns in their display order: visibility field, sort key,
// captions, width and caption alignment. The header and the rows read the same table.
QtObject {
    readonly property var columns: [
        { field: "q", key: "", en: "Q", ar: "ق", width: 26, align: Text.AlignHCenter, role: "q" },
        { field: "size", key: "size", en: "Size", ar: "الحجم", width: 82, align: Text.AlignRight, role: "size" },
        { field: "status", key: "status", en: "Status", ar: "الحالة", width: 110, align: Text.AlignHCenter, role: "status" },
        { field: "eta", key: "eta", en: "Time left", ar: "المتبقي", width: 74, align: Text.AlignRight, role: "eta" },
        { field: "speed", key: "speed", en: "Transfer rate", ar: "سرعة النقل", width: 92, align: Text.AlignRight, role: "speed" },
        { field: "last", key: "date", en: "Last Try Date", ar: "آخر محاولة", width: 118, align: Text.AlignHCenter, role: "last_try" },
        { field: "desc", key: "desc", en: "Description", ar: "الوصف", width: 170, align: Text.AlignLeft, role: "description" },
        { field: "added", key: "added", en: "Date Added", ar: "تاريخ الإضافة", width: 118, align: Text.AlignHCenter, role: "added" },
        { field: "saveto", key: "saveto", en: "Save To", ar: "الحفظ في", width: 190, align: Text.AlignLeft, role: "save_to" },
        { field: "referer", key: "referer", en: "Referer", ar: "المُحيل (Referer)", width: 190, align: Text.AlignLeft, role: "referer" },
        { field: "parent_page", key: "parent", en: "Parent Web Page", ar: "صفحة الويب الأصلية", width: 190, align: Text.AlignLeft, role: "parent_page" }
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
