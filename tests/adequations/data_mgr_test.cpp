// The data-availability table.
#include <gtest/gtest.h>

#include <sstream>

#include "adequations/data_mgr.hpp"
#include "graphs/adeq_fixture.hpp"

namespace {

using Adeq_fixture::on_medium;
using Adeq_fixture::on_operator;
using Data_mgr::data_availability;

// (resource name, holding operation, port name, time) of each record.
std::vector<std::string> texts(const std::vector<data_availability>& l) {
  std::vector<std::string> out;
  for (const auto& a : l)
    out.push_back(Architecture::operator_class_name(a.resource) + " #" + std::to_string(a.operation) + "." +
                  a.port->name + " @" + std::to_string(a.time));
  return out;
}

class Data_mgr_test : public ::testing::Test {
 protected:
  Types::operator_class p1 = on_operator(Adeq_fixture::opr("P1"));
  Types::operator_class p2 = on_operator(Adeq_fixture::opr("P2"));
  Types::operator_class m = on_medium(Adeq_fixture::medium("M"));
  Types::int_port_ptr o = Adeq_fixture::out("o");
  Adequation_spec::adeq_data key{3, o};
  Data_mgr::t table = Data_mgr::create();
};

TEST_F(Data_mgr_test, LayersAndTheOrderOfCopies) {
  // A then B in the main layer come back B then A; C of the temporary
  // layer after both.
  Data_mgr::update_datas(table, p1, key, 3, o, 1.0);
  Data_mgr::update_datas(table, p2, key, 7, o, 2.0);
  Data_mgr::update_datas_tmp(table, m, key, 8, o, 3.0);
  EXPECT_EQ(texts(Data_mgr::find_data(key, table)),
            (std::vector<std::string>{"P2 #7.o @2.000000", "P1 #3.o @1.000000", "M #8.o @3.000000"}));
  Data_mgr::clear_tmp(table);
  EXPECT_EQ(texts(Data_mgr::find_data(key, table)), (std::vector<std::string>{"P2 #7.o @2.000000", "P1 #3.o @1.000000"}));
}

TEST_F(Data_mgr_test, TemporaryLayerAloneAndNotFound) {
  EXPECT_THROW(Data_mgr::find_data(key, table), Not_found);
  Data_mgr::update_datas_tmp(table, p1, key, 3, o, 0.0);
  EXPECT_EQ(Data_mgr::find_data(key, table).size(), 1u);
  EXPECT_EQ(Data_mgr::nb_data(table), 0);
  Data_mgr::clear_tmp(table);
  EXPECT_THROW(Data_mgr::find_data(key, table), Not_found);
  // Emptying an empty layer again is harmless.
  Data_mgr::clear_tmp(table);
  EXPECT_THROW(Data_mgr::find_data(key, table), Not_found);
}

TEST_F(Data_mgr_test, RepeatsAreStoredAndReturnedOnce) {
  Data_mgr::update_datas(table, p1, key, 3, o, 1.0);
  Data_mgr::update_datas(table, p1, key, 3, o, 1.0);
  // The same copy in the temporary layer too, through an equal port record.
  Data_mgr::update_datas_tmp(table, p1, key, 3, Adeq_fixture::out("o"), 1.0);
  EXPECT_EQ(Data_mgr::find_data(key, table).size(), 1u);
  // Another time, another operation, another resource kind are other copies.
  Data_mgr::update_datas(table, p1, key, 3, o, 1.5);
  Data_mgr::update_datas(table, p1, key, 4, o, 1.0);
  Data_mgr::update_datas(table, on_medium(Adeq_fixture::medium("P1")), key, 3, o, 1.0);
  EXPECT_EQ(Data_mgr::find_data(key, table).size(), 4u);
  EXPECT_EQ(table.main.find(key)->size(), 5u);
}

TEST_F(Data_mgr_test, KeysAreOperationAndPortInEveryField) {
  Data_mgr::update_datas(table, p1, key, 3, o, 1.0);
  Data_mgr::update_datas(table, p2, key, 3, o, 1.0);
  // nb_data counts keys, not records.
  EXPECT_EQ(Data_mgr::nb_data(table), 1);
  // An equal port record finds the key; a port differing in one field, or
  // another operation, does not.
  EXPECT_EQ(Data_mgr::find_data({3, Adeq_fixture::out("o")}, table).size(), 2u);
  EXPECT_THROW(Data_mgr::find_data({3, Adeq_fixture::out("o", "float")}, table), Not_found);
  EXPECT_THROW(Data_mgr::find_data({3, Adeq_fixture::out("o", "int", 2)}, table), Not_found);
  EXPECT_THROW(Data_mgr::find_data({4, o}, table), Not_found);
  Data_mgr::update_datas(table, p1, {4, o}, 4, o, 0.0);
  EXPECT_EQ(Data_mgr::nb_data(table), 2);
}

TEST_F(Data_mgr_test, KeyIdsAreSharedByTheLayersAndFoundByEqualPorts) {
  // Operation ids inside and outside the range kept by position.
  for (const Adequation_spec::adeq_id opn : {Adequation_spec::adeq_id{3}, Adequation_spec::adeq_id{-5},
                                             Adequation_spec::adeq_id{1} << 40}) {
    Data_mgr::t d = Data_mgr::create();
    const Adequation_spec::adeq_data k{opn, o};
    const Data_mgr::key_id id = Data_mgr::id_of(d, k);
    EXPECT_EQ(d.main.find(id), nullptr);
    EXPECT_EQ(d.main.count(id), 0u);
    // An equal port record is the same key; a port differing in one field,
    // or another operation, is another.
    EXPECT_EQ(Data_mgr::id_of(d, {opn, Adeq_fixture::out("o")}), id);
    const Data_mgr::key_id other_port = Data_mgr::id_of(d, {opn, Adeq_fixture::out("o", "float")});
    const Data_mgr::key_id other_opn = Data_mgr::id_of(d, {opn + 1, o});
    EXPECT_NE(other_port, id);
    EXPECT_NE(other_opn, id);
    EXPECT_NE(other_opn, other_port);
    // Both layers file a key under its one id.
    Data_mgr::update_datas(d, p1, {opn, Adeq_fixture::out("o")}, opn, o, 1.0);
    Data_mgr::update_datas_tmp(d, p2, k, opn, o, 2.0);
    ASSERT_NE(d.main.find(id), nullptr);
    EXPECT_EQ(texts(*d.main.find(id)), texts(*d.main.find(k)));
    EXPECT_EQ(texts(*d.tmp.find(id)), (std::vector<std::string>{"P2 #" + std::to_string(opn) + ".o @2.000000"}));
    EXPECT_EQ(d.main.find(other_port), nullptr);
    // Emptying the temporary layer keeps the ids and the main layer; a key
    // filed afterwards is found under its own id only.
    // The number of records of a key, as the layers hold them.
    EXPECT_EQ(d.main.count(id), 1u);
    EXPECT_EQ(d.tmp.count(id), 1u);
    EXPECT_EQ(d.main.count(other_port), 0u);
    Data_mgr::clear_tmp(d);
    EXPECT_EQ(d.tmp.find(id), nullptr);
    EXPECT_EQ(d.tmp.count(id), 0u);
    EXPECT_EQ(d.main.find(id)->size(), 1u);
    Data_mgr::update_datas_tmp(d, m, {opn + 1, o}, opn, o, 3.0);
    EXPECT_EQ(d.tmp.find(other_opn)->size(), 1u);
    EXPECT_EQ(d.tmp.count(other_opn), 1u);
    EXPECT_EQ(d.tmp.find(id), nullptr);
    EXPECT_EQ(d.tmp.count(id), 0u);
    EXPECT_EQ(Data_mgr::id_of(d, k), id);
    // Filed again in the main layer, a key counts each copy.
    Data_mgr::update_datas(d, p2, k, opn, o, 4.0);
    EXPECT_EQ(d.main.count(id), 2u);
    EXPECT_EQ(d.main.find(id)->size(), 2u);
  }
}

TEST_F(Data_mgr_test, PrintListsTheMainLayerInInsertionOrder) {
  Adeq_fixture::builder b;
  b.calcul("a").calcul("b");
  const auto& g = b.graph();
  const auto oa = Adequationtypes::port_get(g, b.id("a"), "o", Types::direction::Out);
  const auto ob = Adequationtypes::port_get(g, b.id("b"), "o", Types::direction::Out);
  Data_mgr::update_datas(table, p1, {b.id("b"), ob}, b.id("b"), ob, 1.0);
  Data_mgr::update_datas(table, p1, {b.id("a"), oa}, b.id("a"), oa, 1.0);
  Data_mgr::update_datas(table, p2, {b.id("a"), oa}, 9, oa, 2.0);
  Data_mgr::update_datas(table, p1, {42, oa}, 42, oa, 2.0);
  Data_mgr::update_datas_tmp(table, m, {b.id("a"), oa}, 9, oa, 2.0);
  testing::internal::CaptureStdout();
  Data_mgr::print(g, table);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\t/main/b.o available on P1\n"
            "\t/main/a.o available on P2P1\n"
            "\tOperation_not_found available on P1\n");
}

}  // namespace
