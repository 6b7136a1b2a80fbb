/*
 * Builds the identity written into a link chip: the branding strings and a serial made of the
 * manufacturer ID plus random hexadecimal digits, each turned into a byte string and handed to the
 * library's ProgramDevice.
 */
#include "app/link/link_chip_identity.h"

#include <QRandomGenerator>

#include "app/core/branding.h"
#include "app/qvlib/qvlib.h"

namespace QVSerialNumber {

QString NewSerialNumber() {
    static const char kDigits[] = "0123456789ABCDEF";
    QString serial = Branding::ManufacturerID;
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < 7; ++i) {
        // bounded(16) yields 0 to 15, which picks one of the sixteen digits; for example, 10 gives
        // 'A'.
        serial += QLatin1Char(kDigits[random->bounded(16)]);
    }
    return serial;
}

}  // namespace QVSerialNumber

namespace QVFlash {

bool ReprogramEEPROM() {
    // The chip's strings are bytes in the system's code page.
    const QByteArray description = Branding::ProductName.toUtf8();
    const QByteArray manufacturer = Branding::BrandName.toUtf8();
    const QByteArray manufacturerId = Branding::ManufacturerID.toUtf8();
    const QByteArray serialNumber = QVSerialNumber::NewSerialNumber().toUtf8();
    // The byte arrays live until the call returns, so the pointers stay valid for it; any non-zero
    // result counts as success.
    return QVLib::ProgramDevice(description.constData(), manufacturer.constData(), manufacturerId.constData(),
                                serialNumber.constData()) != 0;
}

}  // namespace QVFlash
