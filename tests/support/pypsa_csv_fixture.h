// A small PyPSA CSV folder as PyPSA writes one: three buses, two carriers,
// three generators (two with p_max_pu over time), two loads (one with p_set
// over time), two lines, a link with a third bus (which the database cannot
// hold), a storage unit with inflow over time, a store, a transformer and a
// global constraint (neither of which it holds), over a day of hourly
// snapshots; and what an import skips: a solved capacity (a result), a
// dispatch over time (a result) and capital costs over time (which the
// database holds only as single values).
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

namespace vt::test {

inline void write_text_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline constexpr int kFixtureSnapshots = 24;

inline void write_pypsa_csv_fixture(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  write_text_file(folder / "network.csv", "name,pypsa_version,srid\nthree buses,0.25.1,4326\n");
  std::string snapshots = "snapshot,objective,stores,generators\n";
  std::string pmaxpu = "snapshot,wind north,solar south\n";
  std::string pset = "snapshot,city\n";
  std::string inflow = "snapshot,hydro\n";
  std::string dispatch = "snapshot,gas east\n";
  std::string costs = "snapshot,gas east\n";
  for (int h = 0; h < kFixtureSnapshots; ++h) {
    const std::string t = fmt::format("2030-01-01 {:02}:00:00", h);
    snapshots += t + ",1.0,1.0,1.0\n";
    pmaxpu += fmt::format("{},{},{}\n", t, 0.25 + 0.03125 * h, h >= 6 && h <= 18 ? 0.5 * std::sin(h / 4.0) : 0.0);
    pset += fmt::format("{},{}\n", t, 100.0 + 2.5 * h);
    inflow += fmt::format("{},{}\n", t, h < 12 ? 10.0 : 4.0);
    dispatch += fmt::format("{},{}\n", t, 50.0 * h);
    costs += fmt::format("{},{}\n", t, 1000.0 + h);
  }
  write_text_file(folder / "snapshots.csv", snapshots);
  write_text_file(folder / "generators-p_max_pu.csv", pmaxpu);
  write_text_file(folder / "loads-p_set.csv", pset);
  write_text_file(folder / "storage_units-inflow.csv", inflow);
  write_text_file(folder / "generators-p.csv", dispatch);
  write_text_file(folder / "generators-capital_cost.csv", costs);
  write_text_file(folder / "carriers.csv",
                  "name,co2_emissions,color,nice_name,max_growth\nwind,0.0,#3498db,Onshore wind,\ngas,0.2,\"#e67e22\",Gas,\nAC,,,,\n");
  write_text_file(folder / "buses.csv",
                  "name,v_nom,x,y,carrier,unit\nnorth,380.0,10.5,54.25,AC,\nsouth,380.0,11.0,48.0,AC,MW\n"
                  "\"east, coast\",220.0,13.5,52.5,AC,\n");
  write_text_file(folder / "generators.csv",
                  "name,bus,carrier,p_nom,p_nom_extendable,marginal_cost,p_nom_max,committable,p_nom_opt\n"
                  "wind north,north,wind,300.0,False,0.0,inf,False,310.0\n"
                  "solar south,south,solar,150.0,True,0.0,500.0,,\n"
                  "gas east,\"east, coast\",gas,400.0,False,62.5,inf,True,\n");
  write_text_file(folder / "loads.csv", "name,bus,p_set\ncity,south,\nport,\"east, coast\",75.5\n");
  write_text_file(folder / "lines.csv",
                  "name,bus0,bus1,x,r,s_nom,length\nnorth-south,north,south,0.1,0.01,1000.0,600.0\n"
                  "south-east,south,\"east, coast\",0.2,0.02,500.0,\n");
  write_text_file(folder / "links.csv",
                  "name,bus0,bus1,bus2,p_nom,efficiency,efficiency2\nhvdc,north,\"east, coast\",south,250.0,0.97,0.5\n");
  write_text_file(folder / "storage_units.csv",
                  "name,bus,carrier,p_nom,max_hours,cyclic_state_of_charge\nhydro,north,hydro,50.0,6.0,True\n");
  write_text_file(folder / "stores.csv", "name,bus,e_nom,e_cyclic\nbattery,south,80.0,True\n");
  write_text_file(folder / "transformers.csv", "name,bus0,bus1,s_nom\nT1,north,south,100.0\n");
  write_text_file(folder / "global_constraints.csv", "name,type,constant\nco2_limit,primary_energy,1000000.0\n");
}

}  // namespace vt::test
