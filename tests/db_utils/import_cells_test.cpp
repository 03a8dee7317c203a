// The cells of a network's tables as the import reads them.
#include "db_utils/import_cells.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vt::db {
namespace {

// Pins how the import reads one table cell, which may be text, a number, a boolean or nothing.
// Each test runs a table of cases through one or two of the functions and uses the cell's own text
// to label failures. Number parsing and the text form come first because the typed conversion
// accepts numbers written as text and quotes the text form in its errors. That conversion has
// three outcomes: a value, a success that holds no value, and an error.
TEST(ImportCells, NumbersAsTheFilesSpellThem) {
  const struct {
    const char* text;
    std::optional<double> number;  // NaN where the text is "nan"
  } cases[] = {
      {"1.5", 1.5},       {" 2 ", 2.0},      {"+3", 3.0},         {"-4e2", -400.0},     {"inf", HUGE_VAL},
      {"+Inf", HUGE_VAL}, {"Infinity", HUGE_VAL}, {"-inf", -HUGE_VAL}, {"-INFINITY", -HUGE_VAL},
      {"", std::nullopt}, {"+", std::nullopt}, {"1.5 MW", std::nullopt}, {"1,5", std::nullopt}, {"--1", std::nullopt},
  };
  // The whole text has to be a number: "1.5 MW" gives nothing, not 1.5 read from its start.
  for (const auto& c : cases) EXPECT_EQ(parse_import_number(c.text), c.number) << "'" << c.text << "'";
  // NaN is unequal to itself, so a row in the table above would fail even for a correct result.
  const auto nan = parse_import_number("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(ImportCells, TextAndEmptiness) {
  const struct {
    TableCell cell;
    const char* text;
    // Not the same as having no text: a NaN cell reads "nan" and still counts as empty.
    bool empty;
  } cases[] = {
      {TableCell{}, "", true},
      {TableCell{std::string()}, "", true},
      {TableCell{std::string("North")}, "North", false},
      {TableCell{2.5}, "2.5", false},
      {TableCell{1e20}, "1e+20", false},
      {TableCell{NAN}, "nan", true},
      {TableCell{true}, "True", false},
      {TableCell{false}, "False", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cell_text(c.cell), c.text);
    EXPECT_EQ(is_empty_cell(c.cell), c.empty) << c.text;
  }
}

TEST(ImportCells, ValuesOfEachDataType) {
  const struct {
    TableCell cell;
    const char* data_type;
    std::optional<StaticValue> value;  // none: not finite, so not written
  } cases[] = {
      {TableCell{2.5}, "float", StaticValue::Float(2.5)},
      {TableCell{std::string(" 7 ")}, "float", StaticValue::Float(7)},
      {TableCell{true}, "float", StaticValue::Float(1)},
      {TableCell{std::string("FALSE")}, "float", StaticValue::Float(0)},
      {TableCell{std::string("inf")}, "float", std::nullopt},
      {TableCell{NAN}, "float", std::nullopt},
      {TableCell{3.0}, "int", StaticValue::Integer(3)},
      {TableCell{std::string("-12")}, "int", StaticValue::Integer(-12)},
      {TableCell{HUGE_VAL}, "int", std::nullopt},
      {TableCell{true}, "boolean", StaticValue::Boolean(true)},
      {TableCell{std::string("True")}, "boolean", StaticValue::Boolean(true)},
      {TableCell{std::string("false")}, "boolean", StaticValue::Boolean(false)},
      {TableCell{1.0}, "boolean", StaticValue::Boolean(true)},
      {TableCell{std::string("0")}, "boolean", StaticValue::Boolean(false)},
      {TableCell{4.0}, "string", StaticValue::String("4")},
      {TableCell{std::string("AC")}, "string", StaticValue::String("AC")},
      {TableCell{false}, "string", StaticValue::String("False")},
  };
  for (const auto& c : cases) {
    const auto value = typed_cell_value(c.cell, c.data_type);
    // The value here is itself optional, so "inf" as a float passes this check and then equals the
    // empty expectation below; only a cell of the wrong type is an error.
    ASSERT_TRUE(value) << cell_text(c.cell) << " as " << c.data_type << ": " << value.error();
    EXPECT_EQ(*value, c.value) << cell_text(c.cell) << " as " << c.data_type;
  }
}

TEST(ImportCells, WhatACellOfTheWrongTypeIsToldAs) {
  // NaN is refused as a boolean, while as a float it succeeds without a value. A number is quoted
  // in its text form, so 1e16 appears as '1e+16'.
  const struct {
    TableCell cell;
    const char* data_type;
    const char* error;
  } cases[] = {
      {TableCell{std::string("North")}, "float", "'North' is not a number"},
      {TableCell{}, "float", "'' is not a number"},
      {TableCell{2.5}, "int", "'2.5' is not a whole number"},
      {TableCell{1e16}, "int", "'1e+16' is not a whole number"},
      {TableCell{2.0}, "boolean", "'2' is not a boolean"},
      {TableCell{std::string("yes")}, "boolean", "'yes' is not a boolean"},
      {TableCell{NAN}, "boolean", "'nan' is not a boolean"},
  };
  for (const auto& c : cases) {
    const auto value = typed_cell_value(c.cell, c.data_type);
    // Ends the test before error() is asked of a result that holds a value.
    ASSERT_FALSE(value) << cell_text(c.cell) << " as " << c.data_type;
    EXPECT_EQ(value.error(), c.error);
  }
}

}  // namespace
}  // namespace vt::db
