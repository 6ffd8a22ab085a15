import QtQuick

// The main window's header text box; the same component as InputBox under its other name.
InputBox {
}
