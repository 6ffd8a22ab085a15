import QtQuick

// The icon slot of a side-bar row, chosen by the row's icon key: "folder" and "queue" draw
// toolbar icons, the five status keys named icons, and any other key (the empty one included)
// a file-type icon of that kind, which draws nothing for a key it does not know.
Item {
    id: slot

    property string icon_key: ""

    readonly property string part: {
        switch (icon_key) {
        case "folder": return "folder"
        case "queue": return "queue"
        case "unfinished": return "unfinished"
        case "finished": return "finished"
        case "running": return "running"
        case "paused": return "paused"
        case "failed": return "failed"
        default: return "category"
        }
    }
    // The NamedIcon name of the five status parts.
    readonly property string status_icon: {
        switch (part) {
        case "unfinished": return "down"
        case "finished": return "check"
        case "running": return "down"
        case "paused": return "pause"
        case "failed": return "close"
        default: return ""
        }
    }
    readonly property var icon_item: icon_loader.item

    implicitWidth: 16
    implicitHeight: 23

    Loader {
        id: icon_loader
        objectName: "icon"
        y: 3.5
        sourceComponent: slot.part === "folder" || slot.part === "queue" ? toolbar_part
                       : slot.part === "category" ? file_part : named_part
    }

    Component {
        id: toolbar_part
        ToolbarIcon {
            width: 16
            height: 16
            icon_id: slot.part === "queue" ? "startqueue" : "folder"
        }
    }

    Component {
        id: named_part
        NamedIcon {
            width: 16
            height: 16
            name: slot.status_icon
            // "unfinished" keeps the icon's own colour; running is the accent, the others their
            // status colours.
            icon_color: slot.part === "finished" ? AppTheme.success
                      : slot.part === "running" ? AppTheme.accent
                      : slot.part === "paused" ? AppTheme.warning
                      : slot.part === "failed" ? AppTheme.danger
                      : AppTheme.accent
        }
    }

    Component {
        id: file_part
        FileTypeIcon {
            width: 16
            height: 16
            kind: slot.icon_key
        }
    }
}
