import QtQuick
import QtQuick.Controls.Basic

// The side bar: the status nodes, the categories under All Downloads, the per-category rows under
// Unfinished and Finished, and the queues, with the New queue and Edit buttons. It keeps no state:
// the chosen key and the counts are the view object's, the unfolded sections the window's
// (`shell`). Choosing a node writes the key and then reports it.
Rectangle {
    id: bar

    required property var view
    // Holds all_expanded, unfinished_expanded, finished_expanded and queues_expanded.
    required property var shell

    readonly property real row_width: 184
    readonly property alias tree: tree

    function t(en, ar) { return AppLanguage.pick(en, ar) }

    // Scrolls the tree so that `row` (one of its rows) is wholly in view.
    function reveal(row) {
        if (!row || !row.visible)
            return
        // The columns place their rows at the next polish: place them now, innermost first.
        for (let column = row.parent; column; column = column.parent) {
            if (typeof column.forceLayout === "function")
                column.forceLayout()
            if (column === tree)
                break
        }
        const top = row.mapToItem(tree, 0, 0).y
        const bottom = top + row.height
        if (top < scroller.contentY)
            scroller.contentY = top
        else if (bottom > scroller.contentY + scroller.height)
            scroller.contentY = Math.max(0, bottom - scroller.height)
    }
    // The chosen row found below `item`, or null.
    function selected_below(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            if (child.is_selected === true)
                return child
            const found = selected_below(child)
            if (found)
                return found
        }
        return null
    }
    function reveal_selected() { reveal(selected_below(tree)) }

    Connections {
        target: bar.view
        function onSidebar_key_changed() { Qt.callLater(bar.reveal_selected) }
    }

    function choose(key) {
        view.sidebar_key = key
        view.sidebar_selected(view.sidebar_key)
    }

    // What a category row's (and All Downloads') menu entries do; any other id does nothing.
    function sidebar_category_action(name, action_id) {
        if (action_id === "add")
            view.category_add()
        else if (action_id === "delete")
            view.category_delete(name)
        else if (action_id === "props")
            view.category_properties(name)
    }

    function queue_action(queue_id, action_id) {
        if (action_id === "start")
            view.queue_start(queue_id)
        else if (action_id === "stop")
            view.queue_stop(queue_id)
        else if (action_id === "edit")
            view.queue_edit(queue_id)
        else if (action_id === "new")
            view.queue_new()
        else if (action_id === "delete")
            view.queue_delete(queue_id)
    }

    width: 200
    radius: 14
    border.width: 1
    border.color: AppTheme.surface_border
    gradient: Gradient {
        GradientStop { position: 0; color: AppTheme.surface_alt }
        GradientStop { position: 1; color: AppTheme.surface }
    }
    clip: true

    Rectangle {
        objectName: "title_band"
        x: 8
        y: 8
        width: bar.row_width
        height: 23
        color: AppTheme.window_background
        Text {
            objectName: "title"
            x: 6
            height: 23
            text: bar.t("Categories", "التصنيفات")
            font.pixelSize: 12
            font.weight: 600
            color: AppTheme.text
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
        }
    }

    Flickable {
        id: scroller
        objectName: "tree_area"
        x: 8
        y: 8 + 23 + 6
        width: bar.row_width
        height: Math.max(0, bar.height - y - 6 - buttons.height - 8)
        contentWidth: width
        contentHeight: tree.height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // A shorter side bar keeps the chosen row in view.
        onHeightChanged: Qt.callLater(bar.reveal_selected)
        // Shown whenever the rows overflow, not only while they scroll.
        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Column {
            id: tree
            objectName: "tree"
            width: bar.row_width

            SidebarMenuTreeRow {
                objectName: "node_all"
                width: bar.row_width
                node_key: "folder"
                label: bar.t("All Downloads", "كل التحميلات")
                count_text: bar.view.count_all
                is_selected: bar.view.sidebar_key === "all"
                is_expandable: true
                is_expanded: bar.shell.all_expanded
                is_locked: true
                onClicked: bar.choose("all")
                onToggle_expanded: bar.shell.all_expanded = !bar.shell.all_expanded
                onMenu_action: (action_id) => bar.sidebar_category_action("", action_id)
            }
            Column {
                objectName: "category_rows"
                visible: bar.shell.all_expanded
                width: bar.row_width
                Repeater {
                    model: bar.shell.all_expanded ? bar.view.categories : null
                    delegate: SidebarMenuTreeRow {
                        required property var model
                        objectName: "cat:" + model.name
                        width: bar.row_width
                        depth: 1
                        node_key: model.icon_key
                        label: model.label
                        count_text: model.total
                        item_name: model.name
                        is_locked: model.builtin
                        is_selected: bar.view.sidebar_key === "cat:" + model.name
                        onClicked: bar.choose("cat:" + model.name)
                        onMenu_action: (action_id) => bar.sidebar_category_action(model.name, action_id)
                    }
                }
            }

            SidebarTreeRow {
                objectName: "node_unfinished"
                width: bar.row_width
                node_key: "unfinished"
                label: bar.t("Unfinished", "غير مكتملة")
                count_text: bar.view.count_unfinished
                is_selected: bar.view.sidebar_key === "unfinished"
                is_expandable: true
                is_expanded: bar.shell.unfinished_expanded
                onClicked: bar.choose("unfinished")
                onToggle_expanded: bar.shell.unfinished_expanded = !bar.shell.unfinished_expanded
            }
            Column {
                objectName: "unfinished_rows"
                visible: bar.shell.unfinished_expanded
                width: bar.row_width
                Repeater {
                    model: bar.shell.unfinished_expanded ? bar.view.categories : null
                    delegate: SidebarTreeRow {
                        required property var model
                        objectName: "unf:" + model.name
                        width: bar.row_width
                        depth: 1
                        node_key: model.icon_key
                        label: model.label
                        count_text: model.unfinished
                        is_selected: bar.view.sidebar_key === "unf:" + model.name
                        onClicked: bar.choose("unf:" + model.name)
                    }
                }
            }

            SidebarTreeRow {
                objectName: "node_finished"
                width: bar.row_width
                node_key: "finished"
                label: bar.t("Finished", "مكتملة")
                count_text: bar.view.count_finished
                is_selected: bar.view.sidebar_key === "finished"
                is_expandable: true
                is_expanded: bar.shell.finished_expanded
                onClicked: bar.choose("finished")
                onToggle_expanded: bar.shell.finished_expanded = !bar.shell.finished_expanded
            }
            Column {
                objectName: "finished_rows"
                visible: bar.shell.finished_expanded
                width: bar.row_width
                Repeater {
                    model: bar.shell.finished_expanded ? bar.view.categories : null
                    delegate: SidebarTreeRow {
                        required property var model
                        objectName: "fin:" + model.name
                        width: bar.row_width
                        depth: 1
                        node_key: model.icon_key
                        label: model.label
                        count_text: model.finished
                        is_selected: bar.view.sidebar_key === "fin:" + model.name
                        onClicked: bar.choose("fin:" + model.name)
                    }
                }
            }

            SidebarTreeRow {
                objectName: "node_running"
                width: bar.row_width
                node_key: "running"
                label: "Running now"
                count_text: bar.view.count_running
                is_selected: bar.view.sidebar_key === "running"
                onClicked: bar.choose("running")
            }
            SidebarTreeRow {
                objectName: "node_paused"
                width: bar.row_width
                node_key: "paused"
                label: "Paused"
                count_text: bar.view.count_paused
                is_selected: bar.view.sidebar_key === "paused"
                onClicked: bar.choose("paused")
            }
            SidebarTreeRow {
                objectName: "node_failed"
                width: bar.row_width
                node_key: "failed"
                label: "Failed"
                count_text: bar.view.count_failed
                is_selected: bar.view.sidebar_key === "failed"
                onClicked: bar.choose("failed")
            }

            // Queues: a click (or the expander) folds the queue rows; it selects nothing.
            SidebarTreeRow {
                objectName: "node_queues"
                width: bar.row_width
                node_key: "folder"
                label: bar.t("Queues", "قوائم الانتظار")
                is_header: true
                is_expandable: true
                is_expanded: bar.shell.queues_expanded
                onClicked: bar.shell.queues_expanded = !bar.shell.queues_expanded
                // A double click has already folded once with its first click.
                onToggle_expanded: {
                    if (!toggled_by_double_click)
                        bar.shell.queues_expanded = !bar.shell.queues_expanded
                }
            }
            Column {
                objectName: "queue_rows"
                visible: bar.shell.queues_expanded
                width: bar.row_width
                Repeater {
                    model: bar.shell.queues_expanded ? bar.view.queues : null
                    delegate: SidebarMenuTreeRow {
                        required property var model
                        objectName: "queue:" + model.row_id
                        width: bar.row_width
                        depth: 1
                        node_key: "queue"
                        label: model.running ? bar.t("{} (running)", "{} (يعمل)").replace("{}", model.name) : model.name
                        count_text: model.count < 1 ? "" : String(model.count)
                        is_queue: true
                        item_name: model.name
                        is_locked: model.row_id === 1
                        is_selected: bar.view.sidebar_key === "queue:" + model.row_id
                        // A new queue's row may come after its key was chosen.
                        Component.onCompleted: if (is_selected) Qt.callLater(bar.reveal_selected)
                        onClicked: bar.choose("queue:" + model.row_id)
                        onToggle_expanded: bar.view.queue_edit(model.row_id)
                        onMenu_action: (action_id) => bar.queue_action(model.row_id, action_id)
                    }
                }
            }
        }
    }

    Row {
        id: buttons
        objectName: "queue_buttons"
        x: 8
        y: bar.height - 8 - height
        width: bar.row_width
        height: 40
        leftPadding: 4
        rightPadding: 4
        topPadding: 4
        spacing: 4
        readonly property real button_width: (width - 4 - 4 - 4) / 2
        Button {
            objectName: "new_queue"
            // An assistive tool's press does what a click does.
            Accessible.onPressAction: if (enabled) clicked()
            width: parent.button_width
            height: 32
            text: bar.t("New queue", "قائمة جديدة")
            font.pixelSize: 12
            onClicked: bar.view.queue_new()
        }
        Button {
            objectName: "edit_queue"
            Accessible.onPressAction: if (enabled) clicked()
            width: parent.button_width
            height: 32
            text: bar.t("Edit", "تعديل")
            font.pixelSize: 12
            onClicked: bar.view.queue_edit(bar.view.selected_queue_id)
        }
    }
}
