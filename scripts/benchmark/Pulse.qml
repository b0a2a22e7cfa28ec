import QtQuick

// The connect control's glow, where the home page puts it, pulsing as it does while connected.
Window {
    width: 430
    height: 880
    visible: true
    title: "bare pulse"

    Rectangle {
        anchors.fill: parent
        color: "#0A0E27"
    }

    // The same disc image as the control's, in the free colour of the demo user the client runs as.
    Item {
        x: 215 - width / 2
        y: 443 - height / 2
        width: 260
        height: 260
        opacity: 0.0

        Image {
            anchors.centerIn: parent
            width: parent.width + 4
            height: parent.height + 4
            source: "glow-free.png"
        }

        SequentialAnimation on opacity {
            loops: Animation.Infinite
            NumberAnimation { to: 0.2; duration: 1500; easing.type: Easing.InOutSine }
            NumberAnimation { to: 0.0; duration: 1500; easing.type: Easing.InOutSine }
        }
    }
}
