import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Window
import Loomtide

ApplicationWindow {
    id: window
    width: galleryWidth
    height: galleryHeight
    visible: true
    title: "Theme gallery"
    color: Theme.surface

    readonly property bool rtl: galleryLocale === "ar"
    readonly property var samples: ({
        "en": { title: "Clipboard", body: "Send your clipboard to a device nearby.",
                four: "First line\nSecond line\nThird line\nFourth line",
                wrap: "One\nA third line that is long enough to wrap across the width of this card and more\nLast" },
        "ja": { title: "クリップボード", body: "近くのデバイスにクリップボードを送信します。",
                four: "一行目のテキスト\n二行目のテキスト\n三行目のテキスト\n四行目のテキスト",
                wrap: "一行目\n三行目は長い段落で、このカードの幅を超えて折り返すほど長い文章になっています。さらに続きます。\n最後" },
        "ar": { title: "الحافظة", body: "أرسل محتوى الحافظة إلى جهاز قريب.",
                four: "السطر الأول\nالسطر الثاني\nالسطر الثالث\nالسطر الرابع",
                wrap: "واحد\nسطر ثالث طويل بما يكفي ليلتف عبر عرض هذه البطاقة ويستمر أكثر من ذلك بكثير\nالأخير" },
        "ko": { title: "클립보드", body: "가까운 기기로 클립보드를 보냅니다.",
                four: "첫째 줄\n둘째 줄\n셋째 줄\n넷째 줄", wrap: "하나\n긴 문단\n끝" },
        "zhHans": { title: "剪贴板", body: "将剪贴板发送到附近的设备。",
                four: "第一行\n第二行\n第三行\n第四行", wrap: "一\n长段落\n末" }
    })
    readonly property var sample: samples[galleryLocale] || samples["en"]

    LayoutMirroring.enabled: rtl
    LayoutMirroring.childrenInherit: true
    font: Theme.bodyMedium

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface

    PageBackground { anchors.fill: parent }

    header: Item {
        implicitHeight: 64
        GradientHeader { anchors.fill: parent; offsetX: 0 }
        RowLayout {
            anchors { fill: parent; leftMargin: 16; rightMargin: 16 }
            Text {
                text: window.sample.title
                font: Theme.headlineSmallBold
                color: Theme.onSurface
                textFormat: Text.PlainText
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                text: layout.compact ? "compact" : "wide"
                font: Theme.labelLarge
                color: Theme.onSurfaceVariant
            }
        }
    }

    ResponsiveLayout { id: layout; visible: false }

    ScrollablePageBody {
        anchors.fill: parent
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: window.sample.body
            font: Theme.bodyLarge
            lineHeight: Theme.relaxedLineHeight
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: cardColumn.implicitHeight + 32
            radius: 12
            color: Theme.surfaceContainerLow
            border.color: Theme.outlineVariant
            ColumnLayout {
                id: cardColumn
                anchors { fill: parent; margins: 16 }
                spacing: 8
                Text { text: "3 of 4 lines"; font: Theme.titleMedium; color: Theme.onSurface }
                LineLimitedText {
                    Layout.fillWidth: true
                    text: window.sample.four
                    maxLines: 3
                    font: Theme.bodyLarge
                }
                Text { text: "3 lines, the third wraps"; font: Theme.titleMedium; color: Theme.onSurface }
                LineLimitedText {
                    Layout.fillWidth: true
                    text: window.sample.wrap
                    maxLines: 3
                    font: Theme.bodyLarge
                }
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 4
            rowSpacing: 6
            columnSpacing: 6
            Repeater {
                model: ["primary", "primaryContainer", "secondary", "secondaryContainer", "tertiary",
                        "tertiaryContainer", "surfaceContainerHighest", "surfaceTintedElevation3", "error",
                        "errorContainer", "inversePrimary", "outlineVariant"]
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 40
                    radius: 8
                    color: Theme[modelData]
                    border.color: Theme.outlineVariant
                    Text {
                        anchors.centerIn: parent
                        width: parent.width - 8
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData
                        font: Theme.bodySmall
                        color: Qt.colorEqual(Theme[modelData], Theme.primary) || Qt.colorEqual(Theme[modelData], Theme.secondary)
                               || Qt.colorEqual(Theme[modelData], Theme.tertiary) || Qt.colorEqual(Theme[modelData], Theme.error)
                               ? (Theme.dark ? Theme.surface : "white") : Theme.onSurface
                    }
                }
            }
        }

        RowLayout {
            spacing: 12
            Button {
                text: window.sample.title
                padding: Theme.buttonPadding
                font: Theme.labelLarge
                Material.background: Theme.surfaceContainerLow
                Material.foreground: Theme.elevatedButtonForeground
                Material.elevation: 1
            }
            Button {
                flat: true
                text: "Cancel"
                padding: Theme.buttonPadding
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.primary
            }
            Item { Layout.fillWidth: true }
            RoundButton {
                implicitWidth: 56
                implicitHeight: 56
                radius: width / 2
                text: "+"
                font.pixelSize: 24
                Material.background: Theme.fabBackground
                Material.foreground: Theme.fabForeground
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 72
            radius: 28
            color: Theme.dialogBackground
            Text {
                anchors.centerIn: parent
                text: "dialog background"
                font: Theme.titleMedium
                color: Theme.onSurface
            }
        }
    }
}
