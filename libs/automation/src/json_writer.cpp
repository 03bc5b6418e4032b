// JSON text written out in pieces, through the same serializer as json_text.
#include <memory>
#include <string>

#include "quirewell/automation/contract.hpp"

namespace qw::automation {

namespace {

constexpr std::size_t kPiece = 64 << 10;

// Collects the serializer's output and hands it on a piece at a time.
class PieceWriter final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit PieceWriter(const std::function<void(std::string_view)>& sink) : sink_(sink) { buffer_.reserve(kPiece); }
    void write_character(char c) override {
        buffer_.push_back(c);
        if (buffer_.size() >= kPiece) flush();
    }
    void write_characters(const char* s, std::size_t length) override {
        if (buffer_.size() + length > kPiece) flush();
        if (length >= kPiece) {
            sink_(std::string_view(s, length));
            return;
        }
        buffer_.append(s, length);
    }
    void flush() {
        if (buffer_.empty()) return;
        sink_(buffer_);
        buffer_.clear();
    }

private:
    const std::function<void(std::string_view)>& sink_;
    std::string buffer_;
};

}  // namespace

void write_json_text(const json& value, bool pretty, const std::function<void(std::string_view)>& sink) {
    auto writer = std::make_shared<PieceWriter>(sink);
    nlohmann::detail::serializer<json> serializer(writer, ' ', json::error_handler_t::replace);
    serializer.dump(value, pretty, false, pretty ? 2 : 0);
    writer->flush();
}

}  // namespace qw::automation
