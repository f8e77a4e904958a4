pragma Singleton
import QtQuick

// The administration screens' icons: small line drawings on a 24 x 24 grid,
// drawn in any colour. url(name, colour) gives an image source; "#C" in a
// drawing stands for the colour.
QtObject {
    readonly property var drawings: ({
        // A shield with a tick: the administrator.
        "admin": "<path d='M12 2.5 L19.5 5.5 V11 C19.5 15.8 16.3 19.6 12 21.5 C7.7 19.6 4.5 15.8 4.5 11 V5.5 Z' fill='none' stroke='#C' stroke-width='2' stroke-linejoin='round'/><path d='M8.5 12 L11 14.5 L15.8 9.5' fill='none' stroke='#C' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/>",
        // Four tiles of a board.
        "dashboard": "<rect x='3' y='3' width='8' height='10' rx='1.5' fill='#C'/><rect x='13' y='3' width='8' height='6' rx='1.5' fill='#C'/><rect x='3' y='15' width='8' height='6' rx='1.5' fill='#C'/><rect x='13' y='11' width='8' height='10' rx='1.5' fill='#C'/>",
        // A menu card with a fork and its lines.
        "menu": "<rect x='4' y='2.5' width='16' height='19' rx='2' fill='none' stroke='#C' stroke-width='2'/><path d='M8 6.5 V11 M10 6.5 V11 M9 11 V17.5 M8 6.5 C8 9.5 10 9.5 10 6.5' fill='none' stroke='#C' stroke-width='1.5' stroke-linecap='round'/><path d='M13 8 H17 M13 12 H17 M13 16 H16' stroke='#C' stroke-width='1.8' stroke-linecap='round'/>",
        // A price tag with its hole.
        "tag": "<path d='M3 12.2 V4.5 A1.5 1.5 0 0 1 4.5 3 H12.2 L21 11.8 L11.8 21 Z' fill='none' stroke='#C' stroke-width='2' stroke-linejoin='round'/><circle cx='7.8' cy='7.8' r='1.8' fill='#C'/>",
        // A toothed wheel.
        "settings": "<circle cx='12' cy='12' r='3.2' fill='none' stroke='#C' stroke-width='2'/><circle cx='12' cy='12' r='6.8' fill='none' stroke='#C' stroke-width='2'/><path d='M12 2.2 V5.2 M12 18.8 V21.8 M2.2 12 H5.2 M18.8 12 H21.8 M5.1 5.1 L7.2 7.2 M16.8 16.8 L18.9 18.9 M5.1 18.9 L7.2 16.8 M16.8 7.2 L18.9 5.1' stroke='#C' stroke-width='2.4' stroke-linecap='round'/>",
        // A shop front: awning, walls and door.
        "store": "<path d='M3.5 4 H20.5 L22 9.5 H2 Z' fill='#C'/><path d='M4 11 V20.5 H20 V11' fill='none' stroke='#C' stroke-width='2' stroke-linejoin='round'/><rect x='9.5' y='14' width='5' height='6.5' fill='#C'/>",
        // A screen with a pulse line, on its stand.
        "monitor": "<rect x='2.5' y='3.5' width='19' height='13' rx='1.5' fill='none' stroke='#C' stroke-width='2'/><path d='M5.5 10.5 H8.5 L10.2 7 L13 14 L14.8 10.5 H18.5' fill='none' stroke='#C' stroke-width='1.7' stroke-linejoin='round' stroke-linecap='round'/><path d='M9 20.5 H15 M12 16.5 V20.5' stroke='#C' stroke-width='2' stroke-linecap='round'/>",
        // A terminal: a screen on a foot.
        "computer": "<rect x='3' y='3.5' width='18' height='12' rx='1.5' fill='none' stroke='#C' stroke-width='2'/><rect x='5.5' y='6' width='13' height='7' fill='#C' opacity='0.35'/><path d='M8 20.5 H16 M12 15.5 V20.5' stroke='#C' stroke-width='2' stroke-linecap='round'/>",
        // A till receipt with a torn lower edge.
        "receipt": "<path d='M5 2.5 H19 V21 L16.7 19.5 L14.3 21 L12 19.5 L9.7 21 L7.3 19.5 L5 21 Z' fill='none' stroke='#C' stroke-width='1.9' stroke-linejoin='round'/><path d='M8.5 7.5 H15.5 M8.5 11 H15.5 M8.5 14.5 H13' stroke='#C' stroke-width='1.9' stroke-linecap='round'/>",
        // A banknote with a coin in its middle.
        "money": "<rect x='2' y='6' width='20' height='12' rx='2' fill='none' stroke='#C' stroke-width='2'/><circle cx='12' cy='12' r='3' fill='#C'/><circle cx='5.8' cy='12' r='1' fill='#C'/><circle cx='18.2' cy='12' r='1' fill='#C'/>",
        // Bars over an axis.
        "analytics": "<path d='M3 3 V21 H21' fill='none' stroke='#C' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/><rect x='6.5' y='12' width='3' height='6' fill='#C'/><rect x='11.5' y='7' width='3' height='11' fill='#C'/><rect x='16.5' y='10' width='3' height='8' fill='#C'/>",
        // A calendar page with today marked.
        "calendar": "<rect x='3' y='4.5' width='18' height='16.5' rx='2' fill='none' stroke='#C' stroke-width='2'/><path d='M3 9.5 H21 M8 2.5 V6.5 M16 2.5 V6.5' stroke='#C' stroke-width='2' stroke-linecap='round'/><rect x='13' y='13' width='4.5' height='4.5' rx='0.8' fill='#C'/>",
        // A shopping cart.
        "cart": "<path d='M2.5 3.5 H5.5 L8 15.5 H18.5 L20.8 7 H6.5' fill='none' stroke='#C' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/><circle cx='9.5' cy='19.5' r='1.7' fill='#C'/><circle cx='17' cy='19.5' r='1.7' fill='#C'/>",
        // A clock face with three waiting dots.
        "pending": "<circle cx='12' cy='12' r='9' fill='none' stroke='#C' stroke-width='2'/><circle cx='7.8' cy='12' r='1.4' fill='#C'/><circle cx='12' cy='12' r='1.4' fill='#C'/><circle cx='16.2' cy='12' r='1.4' fill='#C'/>",
        // A cooking pot with its lid and steam.
        "kitchen": "<path d='M4 11 H20 V17.5 A3 3 0 0 1 17 20.5 H7 A3 3 0 0 1 4 17.5 Z' fill='#C'/><path d='M2 11 H22 M9 3.5 C8 5 10 6 9 7.5 M14.5 3.5 C13.5 5 15.5 6 14.5 7.5' fill='none' stroke='#C' stroke-width='1.8' stroke-linecap='round'/>",
        // A pencil.
        "edit": "<path d='M4 20 L4.8 16 L15.8 5 A1.9 1.9 0 0 1 18.5 5 L19 5.5 A1.9 1.9 0 0 1 19 8.2 L8 19.2 Z' fill='none' stroke='#C' stroke-width='2' stroke-linejoin='round'/><path d='M13.8 7 L17 10.2' stroke='#C' stroke-width='2'/>",
        // A circle crossed out: blocked.
        "block": "<circle cx='12' cy='12' r='8.5' fill='none' stroke='#C' stroke-width='2.2'/><path d='M6 6 L18 18' stroke='#C' stroke-width='2.2' stroke-linecap='round'/>",
        // A tick in a circle.
        "check": "<circle cx='12' cy='12' r='8.5' fill='none' stroke='#C' stroke-width='2.2'/><path d='M8 12.3 L10.8 15 L16 9.3' fill='none' stroke='#C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/>",
        // A person with a plus: a new account.
        "personAdd": "<circle cx='9.5' cy='8' r='3.8' fill='none' stroke='#C' stroke-width='2'/><path d='M2.5 20.5 C2.5 15.8 5.7 13.8 9.5 13.8 C13.3 13.8 16.5 15.8 16.5 20.5' fill='none' stroke='#C' stroke-width='2' stroke-linecap='round'/><path d='M19 6.5 V12.5 M16 9.5 H22' stroke='#C' stroke-width='2' stroke-linecap='round'/>",
        // Round arrows: read again.
        "refresh": "<path d='M19.5 12 A7.5 7.5 0 1 1 17.3 6.7' fill='none' stroke='#C' stroke-width='2.2' stroke-linecap='round'/><path d='M18.5 2.8 V7.6 H13.7' fill='none' stroke='#C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/>",
        // Three machines joined to one above: the local network.
        "lan": "<rect x='9' y='2.5' width='6' height='5' rx='1' fill='#C'/><path d='M12 7.5 V12 M4.5 12 H19.5 M4.5 12 V16 M12 12 V16 M19.5 12 V16' fill='none' stroke='#C' stroke-width='1.8'/><rect x='1.8' y='16' width='5.4' height='5' rx='1' fill='#C'/><rect x='9.3' y='16' width='5.4' height='5' rx='1' fill='#C'/><rect x='16.8' y='16' width='5.4' height='5' rx='1' fill='#C'/>",
        // A door frame and an arrow leaving it.
        "logout": "<path d='M10 4 H5 V20 H10' fill='none' stroke='#C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/><path d='M9.5 12 H20.5' stroke='#C' stroke-width='2.2' stroke-linecap='round'/><path d='M16.5 7.8 L20.7 12 L16.5 16.2' fill='none' stroke='#C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/>",
        // A network sign crossed out.
        "offline": "<path d='M2.5 9 C7.8 4.3 16.2 4.3 21.5 9 M5.5 12.5 C9.2 9.4 14.8 9.4 18.5 12.5 M8.7 15.8 C10.6 14.4 13.4 14.4 15.3 15.8' fill='none' stroke='#C' stroke-width='2' stroke-linecap='round'/><circle cx='12' cy='19' r='1.6' fill='#C'/><path d='M3.5 3.5 L20.5 20.5' stroke='#C' stroke-width='2.2' stroke-linecap='round'/>",
        // A floppy disk: save.
        "save": "<path d='M4 3.5 H16.5 L20.5 7.5 V20.5 H4 Z' fill='none' stroke='#C' stroke-width='2' stroke-linejoin='round'/><rect x='7.5' y='3.5' width='8' height='5' fill='#C'/><circle cx='12.2' cy='14.5' r='2.8' fill='#C'/>",
        // An arrow rising from a tray: upload.
        "upload": "<path d='M12 15.5 V4 M7.5 8.5 L12 4 L16.5 8.5' fill='none' stroke='#C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/><path d='M4 15 V20 H20 V15' fill='none' stroke='#C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/>",
        // A bin: remove.
        "delete": "<path d='M4.5 6.5 H19.5 M9.5 6.5 V4 H14.5 V6.5' fill='none' stroke='#C' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/><path d='M6.5 6.5 L7.5 20.5 H16.5 L17.5 6.5' fill='none' stroke='#C' stroke-width='2' stroke-linejoin='round'/><path d='M10 10.5 V17 M14 10.5 V17' stroke='#C' stroke-width='1.8' stroke-linecap='round'/>",
        // A framed landscape: a picture.
        "image": "<rect x='3' y='4' width='18' height='16' rx='2' fill='none' stroke='#C' stroke-width='2'/><circle cx='8.5' cy='9.5' r='1.8' fill='#C'/><path d='M4 18 L9.5 12.5 L13 16 L15.5 13.5 L20 18' fill='none' stroke='#C' stroke-width='2' stroke-linejoin='round'/>",
        // An open eye: shown.
        "eye": "<path d='M2 12 C4.5 7.2 8 5 12 5 C16 5 19.5 7.2 22 12 C19.5 16.8 16 19 12 19 C8 19 4.5 16.8 2 12 Z' fill='none' stroke='#C' stroke-width='2' stroke-linejoin='round'/><circle cx='12' cy='12' r='3.2' fill='#C'/>",
        // An eye crossed out: hidden.
        "eyeOff": "<path d='M2 12 C4.5 7.2 8 5 12 5 C16 5 19.5 7.2 22 12 C19.5 16.8 16 19 12 19 C8 19 4.5 16.8 2 12 Z' fill='none' stroke='#C' stroke-width='2' stroke-linejoin='round'/><circle cx='12' cy='12' r='3.2' fill='#C'/><path d='M3.5 3.5 L20.5 20.5' stroke='#C' stroke-width='2.2' stroke-linecap='round'/>",
        // An eye: view the details.
        "visibility": "<path d='M1.8 12 C4.5 6.8 8 4.8 12 4.8 C16 4.8 19.5 6.8 22.2 12 C19.5 17.2 16 19.2 12 19.2 C8 19.2 4.5 17.2 1.8 12 Z' fill='none' stroke='#C' stroke-width='2' stroke-linejoin='round'/><circle cx='12' cy='12' r='3.3' fill='#C'/>",
        // Three finder squares and modules: a QR code.
        "qr": "<rect x='3' y='3' width='7' height='7' fill='none' stroke='#C' stroke-width='2'/><rect x='14' y='3' width='7' height='7' fill='none' stroke='#C' stroke-width='2'/><rect x='3' y='14' width='7' height='7' fill='none' stroke='#C' stroke-width='2'/><rect x='5.5' y='5.5' width='2' height='2' fill='#C'/><rect x='16.5' y='5.5' width='2' height='2' fill='#C'/><rect x='5.5' y='16.5' width='2' height='2' fill='#C'/><path d='M14 14 H16.5 V16.5 H14 Z M18.5 14 H21 V16.5 H18.5 Z M16.5 16.5 H18.5 V18.5 H16.5 Z M14 18.5 H16.5 V21 H14 Z M18.5 18.5 H21 V21 H18.5 Z' fill='#C'/>",
        // A plus in a circle: add.
        "add": "<circle cx='12' cy='12' r='9' fill='none' stroke='#C' stroke-width='2'/><path d='M12 7.5 V16.5 M7.5 12 H16.5' stroke='#C' stroke-width='2.2' stroke-linecap='round'/>",
        // A chevron pointing up: one place earlier.
        "up": "<path d='M6 15 L12 9 L18 15' fill='none' stroke='#C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/>",
        // A chevron pointing down: one place later.
        "down": "<path d='M6 9 L12 15 L18 9' fill='none' stroke='#C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/>",
        // A spanner: work in progress.
        "build": "<path d='M14.5 3.2 A5 5 0 0 0 9.6 9.6 L3.5 15.7 A2 2 0 0 0 6.3 18.5 L12.4 12.4 A5 5 0 0 0 18.8 7.5 L15.9 10.4 L13.6 10.4 L13.6 8.1 Z' fill='none' stroke='#C' stroke-width='1.9' stroke-linejoin='round'/>"
    })

    // An image source of drawing `name` in `colour`; "" for an unknown name.
    function url(name, colour) {
        const drawing = drawings[name]
        if (drawing === undefined)
            return ""
        const svg = "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48' viewBox='0 0 24 24'>"
                  + drawing.split("#C").join(String(colour)) + "</svg>"
        return "data:image/svg+xml;utf8," + encodeURIComponent(svg)
    }
}
