#include "TestObject.h"
#include "platform/automation/Variant.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(Variant, KeepsTheSubtypesApart) {
    EXPECT_EQ(Variant().VType(), VT_EMPTY);
    EXPECT_EQ(Variant::Null().VType(), VT_NULL);
    EXPECT_EQ(Variant(true).VType(), VT_BOOL);
    EXPECT_EQ(Variant(int16_t(7)).VType(), VT_I2);
    EXPECT_EQ(Variant(int32_t(7)).VType(), VT_I4);
    EXPECT_EQ(Variant::Int(7).VType(), VT_INT);
    EXPECT_EQ(Variant(2.5).VType(), VT_R8);
    EXPECT_EQ(Variant::Date(2.5).VType(), VT_DATE);
    EXPECT_EQ(Variant("x").VType(), VT_BSTR);
    EXPECT_EQ(Variant(static_cast<IDispatch*>(nullptr)).VType(), VT_DISPATCH);
    EXPECT_EQ(Variant(TVarArray{{0, 1}}).VType(), VT_ARRAY | VT_VARIANT);

    // Equal numbers of different subtypes are different values; VI4 reads either integer.
    EXPECT_NE(Variant(int32_t(7)), Variant::Int(7));
    EXPECT_NE(Variant(2.5), Variant::Date(2.5));
    EXPECT_NE(Variant(), Variant::Null());
    EXPECT_EQ(Variant::Int(7).VI4(), 7);
    EXPECT_THROW(Variant("7").VI4(), EOleSysError);
}

TEST(Variant, ACopyOfAnArrayIsANewArray) {
    Variant original(TVarArray{{0, 1}});
    original.VArray().At({0}) = Variant("a");
    Variant copy = original;
    copy.VArray().At({0}) = Variant("b");
    EXPECT_EQ(original.VArray().At({0}), Variant("a"));
    EXPECT_EQ(copy.VArray().At({0}), Variant("b"));

    // An array may be assigned one of its own elements.
    Variant nested(TVarArray{{0, 0}});
    nested.VArray().At({0}) = Variant(int32_t(5));
    nested = nested.VArray().At({0});
    EXPECT_EQ(nested, Variant(int32_t(5)));
    // Or have one moved out of it.
    Variant holder(TVarArray{{0, 0}});
    holder.VArray().At({0}) = Variant("a text longer than any small-string buffer");
    holder = std::move(holder.VArray().At({0}));
    EXPECT_EQ(holder, Variant("a text longer than any small-string buffer"));
}

TEST(Variant, ACopyOfAnObjectReferenceSharesAndCountsTheObject) {
    const int before = TTestObject::Alive;
    {
        Variant first(new TTestObject);
        EXPECT_EQ(TTestObject::Alive, before + 1);
        Variant second = first;
        EXPECT_EQ(second.VDispatch(), first.VDispatch());
        EXPECT_EQ(second, first);
        first = Variant();
        EXPECT_EQ(TTestObject::Alive, before + 1) << "the second reference keeps it";
        Variant inArray(TVarArray{{1, 1}});
        inArray.VArray().At({1}) = second;
        second = Variant();
        EXPECT_EQ(TTestObject::Alive, before + 1) << "the array's element keeps it";
    }
    EXPECT_EQ(TTestObject::Alive, before);
}

TEST(TVarArray, HasBoundsPerDimensionAndRaisesOutsideThem) {
    TVarArray grid{{1, 3}, {-1, 0}};
    EXPECT_EQ(grid.DimCount(), 2);
    EXPECT_EQ(grid.LowBound(1), 1);
    EXPECT_EQ(grid.HighBound(1), 3);
    EXPECT_EQ(grid.LowBound(2), -1);
    EXPECT_EQ(grid.HighBound(2), 0);
    EXPECT_EQ(grid.ElementCount(), 6);
    for (int32_t i = 1; i <= 3; ++i) {
        for (int32_t j = -1; j <= 0; ++j) {
            grid.At({i, j}) = Variant(i * 10 + j);
        }
    }
    EXPECT_EQ(grid.At({2, -1}), Variant(int32_t(19)));
    EXPECT_EQ(grid.At({3, 0}), Variant(int32_t(30)));
    EXPECT_THROW(grid.At({0, 0}), EOleSysError);
    EXPECT_THROW(grid.At({1, 1}), EOleSysError);
    EXPECT_THROW(grid.At({1}), EOleSysError);
    EXPECT_THROW(grid.LowBound(3), EOleSysError);

    // Growing the last dimension keeps every element in its place.
    grid.RedimPreserve(1);
    EXPECT_EQ(grid.At({2, -1}), Variant(int32_t(19)));
    EXPECT_EQ(grid.At({3, 0}), Variant(int32_t(30)));
    EXPECT_TRUE(grid.At({3, 1}).IsEmpty());

    TVarArray empty{{0, -1}};
    EXPECT_EQ(empty.ElementCount(), 0);
    EXPECT_THROW(TVarArray({{0, -2}}), EOleSysError);
}

struct TConversion {
    Variant From;
    VARTYPE To;
    Variant Expected; // Empty: the conversion raises with Error
    HRESULT Error;
};

TEST(Variant, ConvertsByTheAutomationRules) {
    const TConversion cases[] = {
        {Variant(), VT_BSTR, Variant(""), S_OK},
        {Variant(), VT_I4, Variant(int32_t(0)), S_OK},
        {Variant::Null(), VT_BSTR, Variant(), DISP_E_TYPEMISMATCH},
        {Variant::Null(), VT_I4, Variant(), DISP_E_TYPEMISMATCH},
        {Variant(true), VT_I4, Variant(int32_t(-1)), S_OK},
        {Variant(true), VT_BSTR, Variant("True"), S_OK},
        {Variant(2.5), VT_I4, Variant(int32_t(2)), S_OK},
        {Variant(3.5), VT_I4, Variant(int32_t(4)), S_OK},
        {Variant(-2.5), VT_I2, Variant(int16_t(-2)), S_OK},
        {Variant(int32_t(40000)), VT_I2, Variant(), DISP_E_OVERFLOW},
        {Variant(3e10), VT_I4, Variant(), DISP_E_OVERFLOW},
        {Variant(" 42 "), VT_I4, Variant(int32_t(42)), S_OK},
        {Variant("4.5"), VT_INT, Variant::Int(4), S_OK},
        {Variant("abc"), VT_I4, Variant(), DISP_E_TYPEMISMATCH},
        {Variant(""), VT_I4, Variant(), DISP_E_TYPEMISMATCH},
        {Variant("false"), VT_BOOL, Variant(false), S_OK},
        {Variant(int32_t(12)), VT_BSTR, Variant("12"), S_OK},
        {Variant(0.1), VT_BSTR, Variant("0.1"), S_OK},
        {Variant(1e20), VT_BSTR, Variant("1E+20"), S_OK},
        {Variant::Currency(123450), VT_BSTR, Variant("12.345"), S_OK},
        {Variant(1.5), VT_CY, Variant::Currency(15000), S_OK},
        {Variant::Date(45000.5), VT_BSTR, Variant("2023-03-15 12:00:00"), S_OK},
        {Variant::Date(45000), VT_BSTR, Variant("2023-03-15"), S_OK},
        {Variant(int32_t(7)), VT_VARIANT, Variant(int32_t(7)), S_OK},
        {Variant(TVarArray{{0, 0}}), VT_BSTR, Variant(), DISP_E_TYPEMISMATCH},
        {Variant(), VT_DISPATCH, Variant(static_cast<IDispatch*>(nullptr)), S_OK},
        {Variant("x"), VT_DISPATCH, Variant(), DISP_E_TYPEMISMATCH},
    };
    for (const TConversion& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.From) + " to " + std::to_string(c.To));
        if (c.Error == S_OK) {
            EXPECT_EQ(c.From.ChangeType(c.To), c.Expected);
        } else {
            try {
                c.From.ChangeType(c.To);
                ADD_FAILURE() << "converted";
            } catch (const EOleSysError& e) {
                EXPECT_EQ(e.ErrorCode(), c.Error);
            }
        }
    }
}

TEST(Variant, AnObjectConvertsThroughItsDefaultMember) {
    TComPtr<TTestObject> object(new TTestObject);
    object->Set_Name("42");
    EXPECT_EQ(Variant(object.get()).ToInt32(), 42);
    EXPECT_EQ(Variant(object.get()).ToString(), "42");
    EXPECT_THROW(Variant(static_cast<IDispatch*>(nullptr)).ToString(), EOleSysError);
}

} // namespace
