#pragma once

namespace platform {

// The stored type of a model attribute. Whether a numeric attribute may be absent is a separate
// flag of the attribute (the model's "Boolean object" is `boolean` with absent values allowed).
enum class AttributeType {
    text,
    date,
    bytes,
    decimal,
    boolean,
    integer16,
    integer32,
    integer64,
    float32,
    float64,
};

} // namespace platform
