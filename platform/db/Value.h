#pragma once
// A typed database value as the layer hands it to callers.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace db {

using Blob = std::vector<std::uint8_t>;

enum class ValueType { Null, Integer, Double, Text, Blob };

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(long long v) : v_(v) {}
    Value(int v) : v_(static_cast<long long>(v)) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(Blob v) : v_(std::make_shared<const Blob>(std::move(v))) {}
    // A blob held by other values too (one copy for every row that holds it).
    Value(std::shared_ptr<const Blob> v) : v_(v ? std::move(v) : std::make_shared<const Blob>()) {}

    ValueType type() const { return static_cast<ValueType>(v_.index()); }
    bool isNull() const { return v_.index() == 0; }

    // Conversions follow what a caller of a client cursor expects:
    // null reads as "" / 0, numbers print without trailing zeros.
    std::string toString() const;
    long long toInt() const;
    double toDouble() const;
    const Blob& blob() const;
    // The blob's shared copy (null when the value is no blob).
    const std::shared_ptr<const Blob>& sharedBlob() const;
    // The text itself, without a copy ("" when the value is no text).
    const std::string& text() const;

    bool operator==(const Value& o) const;

private:
    // Blobs are shared, not copied, between values: a logo on every row of a
    // result is held once.
    std::variant<std::monostate, long long, double, std::string, std::shared_ptr<const Blob>> v_;
};

// Plain decimal text, "." separator, up to 15 significant digits.
std::string formatNumber(double d);

} // namespace db
