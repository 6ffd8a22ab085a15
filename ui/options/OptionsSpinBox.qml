import QtQuick
import QtQuick.Controls.Basic

// The program's spin box in the type size of the Options pages.
NumberBox {
    font.pixelSize: 12
}
