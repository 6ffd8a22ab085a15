import QtQuick
import QtQuick.Controls.Basic

// A check box of an Options page: the standard one, its box at the start of the line like the
// captions, without the extra height around it.
CheckBox {
    leftPadding: 0
    topPadding: 2
    bottomPadding: 2
}
