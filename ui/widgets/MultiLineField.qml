import QtQuick
import QtQuick.Controls.Basic

// A multi-line text field of a form. Tab (either way) into it selects its text, so typing replaces it, as in
// a single-line field; a click places the caret. Tab inside it does what a text area does.
TextArea {
    selectByMouse: true
    onActiveFocusChanged: {
        if (activeFocus && (focusReason === Qt.TabFocusReason || focusReason === Qt.BacktabFocusReason))
            selectAll()
    }
}
