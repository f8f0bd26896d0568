import QtQuick

// Stands for the incoming pairing request page: only its route's name matters here.
Item {
    objectName: "pairingRequestPage"
}
