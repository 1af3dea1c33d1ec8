#include "schema/search_word.h"

namespace {

dbFieldDescriptor* searchWordFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(SearchWord, name, 0)),
      describeStringField(DB_FIELD(SearchWord, id, 0)),
      describeInt4Field(DB_FIELD(SearchWord, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(SearchWord, version, 0)),
  });
}

dbFieldDescriptor* productBrandFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(ProductBrand, name, 0)),
      describeStringField(DB_FIELD(ProductBrand, id, 0)),
      describeInt4Field(DB_FIELD(ProductBrand, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(ProductBrand, version, 0)),
      describeInt1Field(DB_FIELD(ProductBrand, minQty, 0)),
      describeInt1Field(DB_FIELD(ProductBrand, maxQty, 0)),
  });
}

dbFieldDescriptor* soRemarkFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(SORemark, name, 0)),
      describeStringField(DB_FIELD(SORemark, id, 0)),
      describeInt4Field(DB_FIELD(SORemark, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(SORemark, version, 0)),
      describeInt1Field(DB_FIELD(SORemark, type, 0)),
  });
}

}  // namespace

dbTableDescriptor SearchWord::dbDescriptor("SearchWord", nullptr, sizeof(SearchWord), searchWordFields);
dbTableDescriptor ProductBrand::dbDescriptor("ProductBrand", nullptr, sizeof(ProductBrand), productBrandFields);
dbTableDescriptor SORemark::dbDescriptor("SORemark", nullptr, sizeof(SORemark), soRemarkFields);
