import QtQuick
import QtQuick.Layouts

// A row that reads as one sentence of captions and boxes ("Download [2] files at the same time"). In
// Arabic its items run right to left, so the sentence reads in order, while the row keeps its place in
// the window: it is only as wide as its items and starts where an English row starts. Nothing inside it
// mirrors but a check box that is part of the sentence (its box then stands before its text).
RowLayout {
    layoutDirection: AppLanguage.arabic ? Qt.RightToLeft : Qt.LeftToRight
}
