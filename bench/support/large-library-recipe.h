#pragma once

#include "support/fixture-library.h"

namespace bench {

// The large library the list and tree benchmarks measure: 100,000 documents over ten years,
// 1,000 contacts, 200 categories and 100 tags, drawn from `seed`.
inline fixturelib::FixtureRecipe largeLibraryRecipe(std::uint32_t seed)
{
    fixturelib::FixtureRecipe recipe;
    recipe.seed = seed;
    recipe.documents = 100000;
    recipe.firstYear = 2016;
    recipe.years = 10;
    recipe.contacts = 1000;
    recipe.categories = 200;
    recipe.tags = 100;
    return recipe;
}

} // namespace bench
