// Receivers of silhouette loops (spelled as the rest of the code base spells them).
#pragma once
#include <vector>

#include "math/vector.h"

class silhoutteConsumer {
public:
    virtual ~silhoutteConsumer() {}  // a consumer of any kind may be deleted through this class
    // A new loop starts at p.
    virtual void silhoutte_first(const vorn::Vector3dT<float>& p) = 0;
    // The current loop continues to p; a loop closes by repeating its first point.
    virtual void silhoutte_next(const vorn::Vector3dT<float>& p) = 0;
};

// Collects every point of every loop; starts[k] indexes the first point of loop k.
class silhoutteAccum : public silhoutteConsumer {
public:
    silhoutteAccum() {}
    void silhoutte_first(const vorn::Vector3dT<float>& p) override;
    void silhoutte_next(const vorn::Vector3dT<float>& p) override;

    std::vector<vorn::Vector3dT<float> > points;
    std::vector<int> starts;
};
