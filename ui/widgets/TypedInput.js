.pragma library

// Takes what is being typed into the box that has the keyboard (a number box's digits) as its value now, so a
// key, a tab switch or a button that reads the value next sees it: walks up from `focused` to the first item
// with `commit_typed`.
function commit_focused(focused) {
    for (let item = focused; item; item = item.parent) {
        if (typeof item.commit_typed === "function") {
            item.commit_typed()
            return
        }
    }
}
