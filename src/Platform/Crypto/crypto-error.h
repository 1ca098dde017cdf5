#pragma once

#include "Platform/Foundation/error.h"

namespace platform {

// Every failure of the crypto layer. Invalid arguments are refused before any work is done,
// so a caller never receives a partly derived key or a short run of random bytes.
class CryptoError : public Error
{
public:
    enum class Code {
        invalidByteCount, // a negative number of random bytes
        randomSourceUnavailable, // no cryptographic random source answered
        invalidIterationCount, // a key-derivation iteration count outside the accepted range
        invalidKeyLength, // a derived-key length outside the accepted range
        keyDerivationFailed, // the crypto library refused the derivation
        invalidKeySize, // a symmetric key that is not 32 bytes long
        invalidNonceSize, // a nonce that is not 12 bytes long
        incorrectParameterSize, // sealed bytes too short to hold nonce and tag
        authenticationFailure, // sealed bytes that do not open with the key (damaged or other key)
        cipherFailed, // the crypto library refused to seal or open
        digestFailed, // the crypto library refused to compute a digest
    };

    CryptoError(Code code, QString message) : Error(std::move(message)), m_code(code) { }

    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};

} // namespace platform
