pragma Singleton
import QtQuick

QtObject {
    property int theme_index: 0
}
