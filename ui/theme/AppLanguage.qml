pragma Singleton
import QtQuick

// The language of the markup's texts: 0 English, 1 Arabic, any other value English.
// Every text of the markup carries both forms and picks one with `pick`.
QtObject {
    property int language: 0

    readonly property bool arabic: language === 1

    function pick(english, arabic_text) {
        return arabic ? arabic_text : english
    }

    // A figure with its unit ("146.43 KB/s") inside a right-to-left text keeps its own order:
    // FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE around it in Arabic.
    function figure(text) {
        return arabic && text !== "" ? "\u2068" + text + "\u2069" : text
    }
}
