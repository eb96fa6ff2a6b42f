#pragma once
// The names a header needs to declare a record's schema_of (see record_schema.hpp) without
// reading the whole descriptor machinery.

namespace quillora {

template <class T>
class RecordSchema;

namespace records {
template <class T>
struct Tag;
}  // namespace records

}  // namespace quillora
