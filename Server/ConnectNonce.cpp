#include "Server/ConnectNonce.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Encryption/PublicSignature.hpp"

#include <charconv>

namespace quoril::Server {

namespace {

constexpr std::size_t randomSize = 8;

std::optional<std::int64_t> decimalSeconds(std::string_view text) {
    if (text.empty() || text.size() > 18 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

bool isBase64URLText(std::string_view text) {
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return !text.empty();
}

}  // namespace

std::optional<ConnectNonce> ConnectNonce::parse(std::string_view text) {
    auto firstDot = text.find('.');
    if (firstDot == std::string_view::npos) return std::nullopt;
    auto secondDot = text.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos) return std::nullopt;
    auto randomText = text.substr(0, firstDot);
    auto timeText = text.substr(firstDot + 1, secondDot - firstDot - 1);
    auto signatureText = text.substr(secondDot + 1);
    // The decoder also takes the standard alphabet and padding; a nonce is written unpadded base64url only.
    if (!isBase64URLText(randomText) || !isBase64URLText(signatureText)) return std::nullopt;
    auto random = base64URLDecoded(randomText);
    auto time = decimalSeconds(timeText);
    auto signature = base64URLDecoded(signatureText);
    if (!random || random->size() != randomSize || !time || !signature ||
        signature->size() != Encryption::PublicSignature::signatureSize) {
        return std::nullopt;
    }
    ConnectNonce nonce{*random, *time, *signature, *random};
    nonce.signedMessage.push_back('.');
    nonce.signedMessage.insert(nonce.signedMessage.end(), timeText.begin(), timeText.end());
    return nonce;
}

bool ConnectNonce::verify(const Data& signingPublicKey) const {
    if (signingPublicKey.size() != Encryption::PublicSignature::publicKeySize) return false;
    return Encryption::PublicSignature::verify(signedMessage, signature, signingPublicKey);
}

}  // namespace quoril::Server
