// The preconditioned system the Krylov loop iterates on, behind one interface: how the
// ILU(0) factors are applied depends on the factorisation and on the values of the
// matrix, and the loop need not know which way was taken.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "solver/ilu0.h"

namespace iterative {

// The preconditioned system Ahat yhat = bhat the Krylov method works on; the reduced
// solution is y = post(yhat).
class Operator {
public:
    virtual ~Operator() = default;
    int64_t size() const { return n; }
    // ||A||_inf of the reduced matrix.
    double norm() const { return normA; }
    // out = Ahat in (out is not in, and what it held does not matter: the product may
    // use it as its work space); with `dots`, also dots[0] = out.out and dots[1] = out.in.
    virtual void apply(const std::vector<double>& in, std::vector<double>& out, double* dots = nullptr) = 0;
    // bHat = the preconditioned right-hand side of b; b and bHat may be one vector.
    virtual void rhs(const std::vector<double>& b, std::vector<double>& bHat) = 0;
    virtual void post(const std::vector<double>& yHat, std::vector<double>& y) = 0;

    // From here on, the system with row i multiplied by weight[i] and column i by the
    // factor that keeps the preconditioner the incomplete LU of the scaled matrix. The
    // factors of ILU(0) scale with the matrix, so the new preconditioned operator is the
    // old one under the diagonal change of basis W: W Ahat W^-1, right-hand side
    // W bhat(b), and post(yhat) = the old post(W^-1 yhat), still the solution of the
    // unscaled system. The Krylov method sees the same iteration measured in the
    // weighted norm, and nothing is factorised again. `norm` is ||A||_inf of the scaled
    // matrix.
    //
    // Only the inverse weights are kept; weight(i) divides by one. The two need not be
    // exact inverses: the operator W Ahat V with V ~ W^-1, right-hand side W bhat and
    // post(V yhat) have the same solution for any two diagonals.
    void weigh(std::vector<double>&& weights, double norm)
    {
        inverse = std::move(weights);
        for (double& w : inverse)
            w = 1 / w;
        normA = norm;
    }

protected:
    bool weighted() const { return !inverse.empty(); }
    // Row i's weight.
    double weight(int64_t i) const { return 1 / inverse[i]; }

    int64_t n = 0;
    double normA = 0;
    // Empty, or the inverses of the weights of weigh().
    std::vector<double> inverse;
};

// The operator for a factorised matrix, which it may take the arrays of: Eisenstat's
// splitting when the factorisation changed only the diagonal, the general right
// preconditioning otherwise. `diagonal`, when not null, is the matrix's diagonal as the
// chain keeps it (row i's entry at diagonal[i]), which the split operator then reads in
// place instead of keeping what it would take from it; it must outlive the operator.
std::unique_ptr<Operator> makeOperator(RowMatrix& m, const double* diagonal = nullptr);

}  // namespace iterative
