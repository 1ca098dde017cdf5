// The SEPA QR code of one payment ("EPC QR code", version 002, UTF-8): the payment object's
// texts in the order the format fixes, encoded by the host's QR encoder. Answers the image as
// a data: URL, or the empty text when the host cannot encode the payload.
function folvaraSepaQrCode(payment) {
    function text(key) {
        var value = payment && payment[key];
        return value === undefined || value === null ? "" : String(value).replace(/[\r\n]+/g, " ");
    }
    var lines = [
        "BCD",
        "002",
        "1",
        "SCT",
        text("bic"),
        text("recipient").substring(0, 70),
        text("iban").replace(/\s+/g, "").toUpperCase(),
        // No amount leaves the whole field empty: the payer types it.
        text("amount") === "" ? "" : text("currency") + text("amount"),
        "",
        "",
        text("reason").substring(0, 140)
    ];
    return qebQrCodePngDataUrl(lines.join("\n")) || "";
}
