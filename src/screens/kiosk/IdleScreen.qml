import QtQuick
import QtQuick.Window
import Velmo

// The attract screen shown while nobody is ordering: the restaurant's banner
// (with the restaurant's own picture behind its title when one is stored),
// the big start disc, a short instruction, the three language buttons and
// the button of the accessible mode. Touching the disc emits start() at
// once; a language button switches the language, then emits start()
// languageStartDelayMs later, so that the order starts in that language.
// The accessible mode's button turns the mode on or off for the order about
// to start, without starting it. Nothing else on the screen reacts to a
// touch.
//
// Drawing is kept cheap for machines that render without a GPU: the glows
// are painted once into textures (and only where they show), text is drawn
// from glyph bitmaps, and the animations (the disc's drift, its
// pulsing halo, the decorative circles) only move, scale and fade small
// items. They are driven by one clock ticking every frameIntervalMs while
// the screen is visible, and stop when it is hidden or covered. The banner's
// picture is still: decoded once, off the interface's thread, at the size
// it is shown.
Item {
    id: idle

    // Delay between a language touch and start().
    property int languageStartDelayMs: 300
    // Time between two animation frames. The movements are slow (a 20 px
    // drift over 3 s: under half a pixel a frame; fades over 2 s), so 15
    // frames a second look as smooth as 60. Without a GPU every frame
    // redraws and copies the whole screen: each one saved counts.
    property int frameIntervalMs: 66

    // Glows and the halo are soft: they are painted at a third of the
    // screen's resolution and drawn three times as large, which looks the
    // same and holds a ninth of the memory.
    readonly property real _glowResolution: 1 / 3

    // Diameter of the start disc on the design canvas.
    readonly property real discDesignSize: ResponsiveHelper.kiosk ? 400 : 300
    readonly property alias discSize: disc.width
    // True while the animations run: the screen is shown in a visible window.
    readonly property bool animating: visible && width > 0 && height > 0
                                      && Window.window !== null
                                      && Window.visibility !== Window.Hidden
                                      && Window.visibility !== Window.Minimized
    // Milliseconds of animation since the screen was last shown.
    readonly property real elapsedMs: clock.elapsed

    // Text drawn from the glyphs' own bitmaps: far cheaper to draw than
    // distance fields without a GPU, and as sharp at these fixed sizes.
    readonly property int _textRendering: Text.NativeRendering
    // Arabic letters look smaller than Latin ones at the same size.
    readonly property real _scriptScale: I18n.language === "ar" ? 1.15 : 1
    // The start disc's blue, from top to bottom.
    readonly property color _discTop: "#63B3ED"
    readonly property color _discMiddle: "#3182CE"
    readonly property color _discBottom: "#2456A6"

    signal start()

    // Touch on a language button: that language, then the order.
    function chooseLanguage(code) {
        LocaleService.changeLocale(code)
        languageStart.restart()
    }
    function startNow() {
        languageStart.stop()
        idle.start()
    }

    // Paints on `canvas` a soft glow of `color` around a rounded box (x, y,
    // w, h, radius, in the glow's own frame, of which the canvas shows the
    // part whose top-left corner is at left, top), fading out over `spread`
    // beyond the box. Straight edges are linear gradients and corners radial ones: fast to
    // paint, where a blurred shadow takes seconds without a GPU.
    function _paintGlow(canvas, left, top, box, spread, color, resolution) {
        const ctx = canvas.getContext("2d")
        ctx.reset()
        if (resolution !== undefined)
            ctx.scale(resolution, resolution)
        if (box.w <= 0 || box.h <= 0 || spread <= 0)
            return
        ctx.translate(-left, -top)
        const r = Math.min(box.radius, box.w / 2, box.h / 2)
        // Alpha along the way out: roughly the tail of a blur.
        const fade = [[0, 1], [0.15, 0.7], [0.35, 0.38], [0.6, 0.13], [0.8, 0.035], [1, 0]]
        function fill(gradient, from, x, y, w, h) {
            for (const [t, a] of fade)
                gradient.addColorStop(from + (1 - from) * t, Qt.rgba(color.r, color.g, color.b, color.a * a))
            ctx.fillStyle = gradient
            ctx.fillRect(x, y, w, h)
        }
        const x0 = box.x, y0 = box.y, x1 = box.x + box.w, y1 = box.y + box.h
        fill(ctx.createLinearGradient(0, y0, 0, y0 - spread), 0, x0 + r, y0 - spread, box.w - 2 * r, spread)
        fill(ctx.createLinearGradient(0, y1, 0, y1 + spread), 0, x0 + r, y1, box.w - 2 * r, spread)
        fill(ctx.createLinearGradient(x0, 0, x0 - spread, 0), 0, x0 - spread, y0 + r, spread, box.h - 2 * r)
        fill(ctx.createLinearGradient(x1, 0, x1 + spread, 0), 0, x1, y0 + r, spread, box.h - 2 * r)
        const reach = r + spread
        for (const [cx, cy, west, north] of [[x0 + r, y0 + r, true, true], [x1 - r, y0 + r, false, true],
                                             [x0 + r, y1 - r, true, false], [x1 - r, y1 - r, false, false]]) {
            fill(ctx.createRadialGradient(cx, cy, 0, cx, cy, reach), r / reach,
                 west ? cx - reach : cx, north ? cy - reach : cy, reach, reach)
        }
    }

    // 0 -> 1 -> 0 over two half periods, easing in and out at both ends.
    function _swing(ms, halfPeriodMs) {
        return (1 - Math.cos(Math.PI * ms / halfPeriodMs)) / 2
    }
    function _easeInOut(x) {
        return x <= 0 ? 0 : x >= 1 ? 1 : (1 - Math.cos(Math.PI * x)) / 2
    }
    function _easeOut(x) {
        return x <= 0 ? 0 : x >= 1 ? 1 : 1 - Math.pow(1 - x, 3)
    }
    // A decorative circle: after its delay it fades in over 2 s while
    // growing over 3 s, rests 1 s, fades out over 2 s; then all over again.
    function _circleTime(delayMs) {
        return (clock.elapsed % (delayMs + 6000)) - delayMs
    }
    function _circleOpacity(delayMs) {
        const t = _circleTime(delayMs)
        if (t < 0 || t >= 6000)
            return 0
        if (t < 2000)
            return _easeInOut(t / 2000)
        if (t < 4000)
            return 1
        return 1 - _easeInOut((t - 4000) / 2000)
    }
    function _circleScale(delayMs) {
        return 0.4 + 0.6 * _easeOut(_circleTime(delayMs) / 3000)
    }

    objectName: "idleScreen"
    LayoutMirroring.enabled: LocaleService.rightToLeft
    LayoutMirroring.childrenInherit: true

    // Read when the screen is made: the home screen makes it again each time
    // the kiosk goes back to waiting, so a picture changed meanwhile shows.
    RestaurantDetails {
        id: restaurant
    }

    // The one clock of every animation on this screen.
    QtObject {
        id: clock
        property real elapsed: 0
        property real origin: 0
    }
    Timer {
        id: frameTimer
        interval: idle.frameIntervalMs
        repeat: true
        running: idle.animating
        onRunningChanged: {
            if (running) {
                // Shown again: every movement starts from the beginning.
                clock.origin = Date.now()
                clock.elapsed = 0
            }
        }
        onTriggered: clock.elapsed = Date.now() - clock.origin
    }
    Timer {
        id: languageStart
        interval: idle.languageStartDelayMs
        onTriggered: idle.start()
    }

    // Dark slate-blue, from the top-left corner to the bottom-right one: a
    // vertical gradient turned along the diagonal, clipped to the screen.
    Item {
        id: background
        objectName: "idleBackground"
        anchors.fill: parent
        clip: true

        Rectangle {
            readonly property real diagonal: Math.sqrt(idle.width * idle.width + idle.height * idle.height)
            width: diagonal + 2
            height: diagonal + 2
            anchors.centerIn: parent
            rotation: -Math.atan2(idle.width, idle.height) * 180 / Math.PI
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#2F4468" }
                GradientStop { position: 0.45; color: "#1F2D4B" }
                GradientStop { position: 1.0; color: "#121A2E" }
            }
        }
    }

    // Six faint circles floating behind everything.
    Repeater {
        id: decorations
        objectName: "idleDecorations"
        model: [
            { fx: 0.1, fy: 0.2, size: 60, delay: 0 },
            { fx: 0.9, fy: 0.3, size: 40, delay: 500 },
            { fx: 0.2, fy: 0.7, size: 80, delay: 1000 },
            { fx: 0.8, fy: 0.8, size: 50, delay: 1500 },
            { fx: 0.1, fy: 0.5, size: 70, delay: 2000 },
            { fx: 0.9, fy: 0.6, size: 45, delay: 2500 }
        ]
        delegate: Rectangle {
            required property var modelData
            readonly property int delayMs: modelData.delay

            // Placed by the left-to-right canvas in every language.
            LayoutMirroring.enabled: false
            x: modelData.fx * idle.width
            y: modelData.fy * idle.height
            width: ResponsiveHelper.r(modelData.size)
            height: width
            radius: width / 2
            color: Qt.rgba(1, 1, 1, 0.07)
            border.color: Qt.rgba(1, 1, 1, 0.28)
            border.width: Math.max(1, ResponsiveHelper.r(2))
            opacity: idle._circleOpacity(delayMs)
            scale: idle._circleScale(delayMs)
            visible: opacity > 0
        }
    }

    Item {
        id: page
        anchors.fill: parent
        anchors.margins: ResponsiveHelper.padding

        readonly property real rowGap: ResponsiveHelper.h(24)
        // What the banner and the centre share: all but the language row.
        readonly property real freeHeight: Math.max(0, height - languageRow.height - rowGap)

        // Banner area: two fifths of the free height.
        Item {
            id: bannerArea
            // Over the disc's halo, which passes under the banner.
            z: 1
            anchors.top: parent.top
            width: parent.width
            height: page.freeHeight * 2 / 5

            // The orange glow, painted once around the banner's shape. Only
            // the band around the banner is drawn, in four strips: under the
            // banner nothing would show, and every pixel drawn costs.
            Item {
                id: bannerGlow
                objectName: "idleBannerGlow"

                readonly property real spread: ResponsiveHelper.r(34)
                readonly property real band: spread + banner.radius

                anchors.centerIn: banner
                width: banner.width + 2 * spread
                height: banner.height + 2 * spread

                Repeater {
                    // top, bottom, left, right
                    model: 4
                    delegate: Canvas {
                        required property int index
                        readonly property bool across: index < 2
                        // The strip's place and size in the glow's frame.
                        readonly property real stripX: index === 3 ? bannerGlow.width - bannerGlow.spread : 0
                        readonly property real stripY: index === 0 ? 0 : index === 1 ? bannerGlow.height - bannerGlow.band
                                                                                  : bannerGlow.band
                        readonly property real fullWidth: across ? bannerGlow.width : bannerGlow.spread
                        readonly property real fullHeight: across ? bannerGlow.band
                                                                  : Math.max(0, bannerGlow.height - 2 * bannerGlow.band)
                        x: stripX
                        y: stripY
                        width: Math.ceil(fullWidth * idle._glowResolution)
                        height: Math.ceil(fullHeight * idle._glowResolution)
                        transformOrigin: Item.TopLeft
                        scale: 1 / idle._glowResolution
                        smooth: true
                        onWidthChanged: requestPaint()
                        onHeightChanged: requestPaint()
                        onStripXChanged: requestPaint()
                        onStripYChanged: requestPaint()
                        onPaint: idle._paintGlow(this, stripX, stripY, {
                                                     x: bannerGlow.spread, y: bannerGlow.spread,
                                                     w: banner.width, h: banner.height, radius: banner.radius
                                                 }, bannerGlow.spread, Qt.rgba(1, 0.55, 0.1, 0.6),
                                                 idle._glowResolution)
                    }
                }
            }

            Rectangle {
                id: banner
                objectName: "idleBanner"
                anchors.centerIn: parent
                width: parent.width
                height: Math.min(Math.max(parent.height, idle.height * 0.15), idle.height * 0.25)
                radius: ResponsiveHelper.r(28)
                gradient: bannerGradient

                Gradient {
                    id: bannerGradient
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: "#FFA500" }
                    GradientStop { position: 0.55; color: "#F2762E" }
                    GradientStop { position: 1.0; color: "#E53E3E" }
                }
                // The same, square and opaque, between the rounded ends: it
                // hides what lies under it from the renderer, which then
                // skips those pixels of the smoothed shape and the background.
                Rectangle {
                    y: banner.radius
                    width: banner.width
                    height: Math.max(0, banner.height - 2 * banner.radius)
                    gradient: bannerGradient
                }

                // The restaurant's picture behind the title, inside a thin
                // orange edge that keeps the banner's rounded shape; shaded
                // so that the white texts stay readable. Nothing when none is
                // stored or the file does not decode.
                Image {
                    id: bannerPicture
                    objectName: "idleBannerPicture"
                    anchors.fill: parent
                    // Far enough in for its corners to stay inside the
                    // rounded ones.
                    anchors.margins: Math.max(4, Math.ceil(banner.radius * 0.32))
                    // Asked for once laid out, so never decoded at full size.
                    source: width > 0 && height > 0 ? restaurant.bannerSource : ""
                    asynchronous: true
                    cache: false
                    fillMode: Image.PreserveAspectCrop
                    sourceSize.width: Math.ceil(width)
                    sourceSize.height: Math.ceil(height)
                    clip: true
                    // Decoded at the size it is drawn: filtering would add
                    // nothing and costs at every frame without a GPU.
                    smooth: false
                    visible: status === Image.Ready
                }
                Rectangle {
                    objectName: "idleBannerShade"
                    anchors.fill: bannerPicture
                    visible: bannerPicture.visible
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: Qt.rgba(0.12, 0.05, 0.02, 0.30) }
                        GradientStop { position: 1.0; color: Qt.rgba(0.12, 0.05, 0.02, 0.55) }
                    }
                }

                Column {
                    id: bannerText
                    anchors.centerIn: parent
                    width: parent.width - 2 * ResponsiveHelper.w(32)
                    spacing: banner.height * 0.03

                    Image {
                        objectName: "idleBannerIcon"
                        anchors.horizontalCenter: parent.horizontalCenter
                        source: "qrc:/Velmo/assets/icons/restaurant.svg"
                        width: banner.height * 0.27
                        height: width
                        sourceSize.width: width
                        sourceSize.height: height
                        smooth: true
                    }
                    Text {
                        readonly property real size: Math.min(ResponsiveHelper.sp(60), banner.height * 0.24)
                        objectName: "idleBannerTitle"
                        renderType: idle._textRendering
                        width: parent.width
                        height: banner.height * 0.26
                        text: "VELMO FAST FOOD"
                        color: AppTheme.white
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        fontSizeMode: Text.Fit
                        minimumPixelSize: 10
                        font.pixelSize: size
                        font.weight: Font.Black
                        font.letterSpacing: size * 0.14
                        style: Text.Raised
                        styleColor: Qt.rgba(0.55, 0.12, 0.05, 0.45)
                    }
                    Text {
                        readonly property real size: Math.min(ResponsiveHelper.sp(28), banner.height * 0.11) * idle._scriptScale
                        objectName: "idleTagline"
                        renderType: idle._textRendering
                        width: parent.width
                        text: I18n.pick("Délicieux • Rapide • Frais", "Delicious • Fast • Fresh",
                                        "لذيذ • سريع • طازج")
                        color: Qt.rgba(1, 1, 1, 0.95)
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        font.pixelSize: size
                        font.weight: Font.Medium
                        font.letterSpacing: I18n.language === "ar" ? 0 : size * 0.06
                    }
                }
            }
        }

        // Centre area: three fifths of the free height.
        Item {
            id: centreArea
            anchors.top: bannerArea.bottom
            width: parent.width
            height: page.freeHeight * 3 / 5

            Column {
                id: centreColumn
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.verticalCenter: parent.verticalCenter
                // Down to the area's bottom in the accessible mode: nearer
                // to a seated customer.
                anchors.verticalCenterOffset: ResponsiveHelper.accessible ? (parent.height - height) / 2 : 0
                spacing: ResponsiveHelper.r(32)

                // The disc's place; the disc drifts around it.
                Item {
                    id: discPlace
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: disc.width
                    height: disc.height

                    Item {
                        id: floating
                        anchors.fill: parent
                        // Between 10 px above and 10 px below its place.
                        transform: Translate {
                            y: ResponsiveHelper.r(20 * idle._swing(clock.elapsed, 3000) - 10)
                        }

                        // The blue halo, painted once as a blurred disc; its
                        // pulse fades and widens it.
                        Canvas {
                            id: halo
                            readonly property real pulse: idle._swing(clock.elapsed, 2000)
                            // Beyond the disc's edge: its spread (10 + 10 g)
                            // and blur (40 + 20 g) at their widest.
                            readonly property real reach: ResponsiveHelper.r(100)
                            // Its size on screen; painted at a lower resolution.
                            readonly property real fullSize: disc.width + 2 * reach
                            objectName: "idleHalo"
                            anchors.centerIn: parent
                            width: Math.ceil(fullSize * idle._glowResolution)
                            height: width
                            opacity: 0.3 + 0.3 * pulse
                            smooth: true
                            // From spread 10, blur 40 to spread 20, blur 60.
                            scale: (disc.width / 2 + ResponsiveHelper.r(45) + (ResponsiveHelper.r(27)) * pulse)
                                   / (disc.width / 2 + ResponsiveHelper.r(72)) / idle._glowResolution
                            onWidthChanged: requestPaint()
                            onPaint: {
                                const ctx = getContext("2d")
                                ctx.reset()
                                ctx.scale(idle._glowResolution, idle._glowResolution)
                                const c = fullSize / 2
                                if (c <= 0)
                                    return
                                const edge = disc.width / 2 + ResponsiveHelper.r(20)
                                const sigma = ResponsiveHelper.r(35)
                                const gradient = ctx.createRadialGradient(c, c, 0, c, c, c)
                                const steps = 28
                                const from = disc.width / 2 * 0.8
                                gradient.addColorStop(0, Qt.rgba(0.26, 0.6, 1, 1))
                                for (let i = 0; i <= steps; ++i) {
                                    const r = from + (c - from) * i / steps
                                    // A blurred edge: the normal curve's tail.
                                    let a = 1 / (1 + Math.exp(1.702 * (r - edge) / sigma))
                                    if (i === steps)
                                        a = 0
                                    gradient.addColorStop(Math.min(1, Math.max(0, r / c)), Qt.rgba(0.26, 0.6, 1, a))
                                }
                                ctx.fillStyle = gradient
                                ctx.fillRect(0, 0, fullSize, fullSize)
                            }
                        }

                        Rectangle {
                            id: disc
                            objectName: "idleStartButton"
                            // The design size, unless the screen is too low
                            // for it and the instruction under it.
                            width: Math.max(ResponsiveHelper.r(120),
                                            Math.min(ResponsiveHelper.r(idle.discDesignSize),
                                                     centreArea.height - infoBox.height - centreColumn.spacing))
                            height: width
                            radius: width / 2
                            border.color: Qt.rgba(1, 1, 1, 0.85)
                            border.width: Math.max(2, ResponsiveHelper.r(3))
                            gradient: Gradient {
                                GradientStop { position: 0.0; color: idle._discTop }
                                GradientStop { position: 0.5; color: idle._discMiddle }
                                GradientStop { position: 1.0; color: idle._discBottom }
                            }
                            scale: discTouch.pressed ? 0.97 : 1
                            Behavior on scale {
                                NumberAnimation { duration: 90 }
                            }

                            // The square inside the disc, opaque, in the same
                            // colours: the renderer skips the halo and the
                            // smoothed disc behind it.
                            Rectangle {
                                id: discCore
                                // Corners on a circle just inside the border.
                                readonly property real side: (disc.width - 2 * disc.border.width - 4) * Math.SQRT1_2
                                // The disc's gradient over this square's extent.
                                readonly property real reach: side / disc.width
                                x: (disc.width - side) / 2
                                y: x
                                width: side
                                height: side
                                gradient: Gradient {
                                    GradientStop {
                                        position: 0.0
                                        color: Qt.tint(idle._discTop, Qt.rgba(idle._discMiddle.r, idle._discMiddle.g,
                                                                             idle._discMiddle.b, 1 - discCore.reach))
                                    }
                                    GradientStop { position: 0.5; color: idle._discMiddle }
                                    GradientStop {
                                        position: 1.0
                                        color: Qt.tint(idle._discMiddle, Qt.rgba(idle._discBottom.r, idle._discBottom.g,
                                                                                idle._discBottom.b, discCore.reach))
                                    }
                                }
                            }

                            Column {
                                anchors.centerIn: parent
                                width: disc.width * 0.84
                                spacing: disc.width * 0.02

                                Image {
                                    objectName: "idleStartIcon"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    source: "qrc:/Velmo/assets/icons/touch-app-white.svg"
                                    width: disc.width * 0.24
                                    height: width
                                    sourceSize.width: width
                                    sourceSize.height: height
                                    smooth: true
                                }
                                Text {
                                    readonly property real size: disc.width * 0.12
                                    objectName: "idleStartTitle"
                                    renderType: idle._textRendering
                                    width: parent.width
                                    text: I18n.pick("COMMANDER", "ORDER", "اطلب")
                                    color: AppTheme.white
                                    horizontalAlignment: Text.AlignHCenter
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: 10
                                    font.pixelSize: size
                                    font.weight: Font.Black
                                    // Spacing would break the joins of Arabic letters.
                                    font.letterSpacing: I18n.language === "ar" ? 0 : size * 0.1
                                }
                                Text {
                                    objectName: "idleStartSubtitle"
                                    renderType: idle._textRendering
                                    width: parent.width
                                    text: I18n.pick("Touchez pour commencer", "Touch to start", "اضغط للبدء")
                                    color: Qt.rgba(1, 1, 1, 0.92)
                                    horizontalAlignment: Text.AlignHCenter
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: 8
                                    font.pixelSize: disc.width * 0.052 * idle._scriptScale
                                    font.weight: Font.Medium
                                }
                            }

                            MouseArea {
                                id: discTouch
                                objectName: "idleStartTouch"
                                anchors.fill: parent
                                // Only the disc itself, not the corners of its square.
                                onPressed: function (mouse) {
                                    const dx = mouse.x - width / 2
                                    const dy = mouse.y - height / 2
                                    mouse.accepted = dx * dx + dy * dy <= width * width / 4
                                }
                                onClicked: idle.startNow()
                            }
                        }
                    }
                }

                // How to order.
                Rectangle {
                    id: infoBox
                    objectName: "idleInfoBox"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: infoRow.implicitWidth + 2 * ResponsiveHelper.w(32)
                    height: infoRow.implicitHeight + 2 * ResponsiveHelper.r(16)
                    radius: ResponsiveHelper.r(20)
                    color: Qt.rgba(1, 1, 1, 0.08)
                    border.color: Qt.rgba(1, 1, 1, 0.16)
                    border.width: 1

                    Row {
                        id: infoRow
                        anchors.centerIn: parent
                        spacing: ResponsiveHelper.w(18)

                        Image {
                            objectName: "idleInfoIcon"
                            anchors.verticalCenter: parent.verticalCenter
                            source: "qrc:/Velmo/assets/icons/info-white.svg"
                            width: ResponsiveHelper.r(44)
                            height: width
                            sourceSize.width: width
                            sourceSize.height: height
                            opacity: 0.9
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: ResponsiveHelper.r(4)

                            Text {
                                objectName: "idleInfoTitle"
                                renderType: idle._textRendering
                                text: I18n.pick("Comment commander", "How to order", "كيفية الطلب")
                                color: AppTheme.white
                                font.pixelSize: ResponsiveHelper.sp(26) * idle._scriptScale
                                font.weight: Font.Bold
                            }
                            Text {
                                objectName: "idleInfoText"
                                renderType: idle._textRendering
                                text: I18n.pick("Touchez le bouton pour commencer", "Touch the button to start",
                                                "اضغط على الزر للبدء")
                                color: Qt.rgba(1, 1, 1, 0.75)
                                font.pixelSize: ResponsiveHelper.sp(20) * idle._scriptScale
                            }
                        }
                    }
                }
            }
        }

        // Languages: French, English, Arabic; then the accessible mode.
        Row {
            id: languageRow
            objectName: "idleLanguageRow"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: ResponsiveHelper.w(28)
            height: Math.max(ResponsiveHelper.r(84), accessibleButton.height)

            Repeater {
                model: ["fr", "en", "ar"]
                delegate: Item {
                    id: button

                    required property string modelData
                    readonly property string code: modelData
                    readonly property bool current: I18n.language === code

                    objectName: "languageButton_" + code
                    anchors.verticalCenter: parent.verticalCenter
                    width: ResponsiveHelper.r(250)
                    height: ResponsiveHelper.r(84)

                    // The blue glow of the current language, painted once.
                    Canvas {
                        readonly property real spread: ResponsiveHelper.r(18)
                        anchors.centerIn: parent
                        width: parent.width + 2 * spread
                        height: parent.height + 2 * spread
                        visible: button.current
                        onWidthChanged: requestPaint()
                        onHeightChanged: requestPaint()
                        onPaint: idle._paintGlow(this, 0, 0, {
                                                     x: spread, y: spread, w: button.width, h: button.height,
                                                     radius: face.radius
                                                 }, spread, Qt.rgba(0.26, 0.6, 1, 0.75))
                    }

                    Rectangle {
                        id: face
                        anchors.fill: parent
                        radius: ResponsiveHelper.r(20)
                        color: button.current ? "#2C5A8C" : Qt.rgba(1, 1, 1, 0.08)
                        border.color: button.current ? "#63B3ED" : Qt.rgba(1, 1, 1, 0.28)
                        border.width: button.current ? Math.max(2, ResponsiveHelper.r(3)) : 1
                        opacity: button.current ? 1 : 0.72
                        scale: touch.pressed ? 0.96 : 1
                        Behavior on scale {
                            NumberAnimation { duration: 90 }
                        }

                        Row {
                            anchors.centerIn: parent
                            spacing: ResponsiveHelper.w(14)

                            Text {
                                objectName: "languageFlag_" + button.code
                                renderType: idle._textRendering
                                anchors.verticalCenter: parent.verticalCenter
                                text: LocaleService.getLanguageFlag(button.code)
                                font.family: "Noto Color Emoji"
                                font.pixelSize: ResponsiveHelper.sp(34)
                            }
                            Text {
                                objectName: "languageName_" + button.code
                                renderType: idle._textRendering
                                anchors.verticalCenter: parent.verticalCenter
                                text: LocaleService.getLanguageName(button.code)
                                color: AppTheme.white
                                font.pixelSize: ResponsiveHelper.sp(24)
                                font.weight: button.current ? Font.Bold : Font.Normal
                            }
                        }
                    }

                    MouseArea {
                        id: touch
                        anchors.fill: parent
                        onClicked: idle.chooseLanguage(button.code)
                    }
                }
            }

            AccessibleModeButton {
                id: accessibleButton
                anchors.verticalCenter: parent.verticalCenter
                designHeight: 84
            }
        }
    }
}
