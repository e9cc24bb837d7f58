#pragma once
// Contacts between two actors that hold one solid shape each. Every actor
// keeps its shapes in a compound, and Bullet's compound-against-compound
// algorithm walks both child trees with a stack it allocates on every call
// and keeps the one child pair in a hash table of its own. The algorithm
// installed here makes the same tests in the same order for that one child
// pair, so the contacts come out the same; pairs with more children keep
// Bullet's algorithm.

#include <memory>

class btCollisionAlgorithmCreateFunc;
class btCollisionConfiguration;
class btCollisionDispatcher;

// The dispatcher's compound pairs go through the returned function, which
// must outlive the dispatcher's pairs.
std::unique_ptr<btCollisionAlgorithmCreateFunc>
InstallSingleShapePairs(btCollisionDispatcher& dispatcher, btCollisionConfiguration& configuration);
