#pragma once
// Private to the kit layer's sources: a joint's Bullet constraint whose held rows are solved as one
// block.
//
// Bullet's sequential solver takes a joint's rows one at a time. A body held far from its centre of
// mass (a ball on a rod, a link of a chain) couples them through its turn: a push along one row
// also turns the body and moves the anchor along the others, so each pass undoes much of the one
// before, and a pendulum at game step lengths hangs centimetres long. The rows the joint holds
// with no bounds (its locked axes) can be mixed into any other basis of the same span without
// changing what they ask; in the basis in which they do not push each other (the eigenvectors of
// the block's effective inverse mass) one pass solves the block exactly.
#include <cmath>
#include <utility>

#include <btBulletDynamicsCommon.h>

namespace kit_joint_rows
{
constexpr int kMostRows = 6;

/// Turns the unbounded rows of `info` (of `rowCount` written) into the eigenbasis of their
/// effective inverse mass between `bodyA` and `bodyB`.
inline void DecoupleHeldRows(btTypedConstraint::btConstraintInfo2& info, int rowCount, const btRigidBody& bodyA, const btRigidBody& bodyB)
{
    int held[kMostRows];
    int count = 0;
    const int skip = info.rowskip;
    for (int row = 0; row < rowCount && count < kMostRows; ++row)
    {
        const int at = row * skip;
        // Bullet writes an unbounded row's bounds as its largest float.
        if (info.m_lowerLimit[at] <= -SIMD_INFINITY && info.m_upperLimit[at] >= SIMD_INFINITY && info.cfm[at] == 0.0f)
            held[count++] = row;
    }
    if (count < 2)
        return;
    // Each row's twelve Jacobian entries, its error and the block's inverse mass, in double.
    double jacobian[kMostRows][12];
    double error[kMostRows];
    for (int i = 0; i < count; ++i)
    {
        const int at = held[i] * skip;
        for (int k = 0; k < 3; ++k)
        {
            jacobian[i][k] = info.m_J1linearAxis[at + k];
            jacobian[i][3 + k] = info.m_J1angularAxis[at + k];
            jacobian[i][6 + k] = info.m_J2linearAxis != nullptr ? info.m_J2linearAxis[at + k] : 0.0f;
            jacobian[i][9 + k] = info.m_J2angularAxis != nullptr ? info.m_J2angularAxis[at + k] : 0.0f;
        }
        error[i] = info.m_constraintError[at];
    }
    const btMatrix3x3& inertiaA = bodyA.getInvInertiaTensorWorld();
    const btMatrix3x3& inertiaB = bodyB.getInvInertiaTensorWorld();
    const auto applyInverseMass = [&](const double* row, double* out) {
        for (int k = 0; k < 3; ++k)
        {
            out[k] = row[k] * bodyA.getInvMass();
            out[6 + k] = row[6 + k] * bodyB.getInvMass();
            out[3 + k] = out[9 + k] = 0.0;
            for (int m = 0; m < 3; ++m)
            {
                out[3 + k] += double(inertiaA[k][m]) * row[3 + m];
                out[9 + k] += double(inertiaB[k][m]) * row[9 + m];
            }
        }
    };
    double mass[kMostRows][kMostRows];
    for (int i = 0; i < count; ++i)
    {
        double weighted[12];
        applyInverseMass(jacobian[i], weighted);
        for (int j = 0; j < count; ++j)
        {
            double sum = 0.0;
            for (int k = 0; k < 12; ++k)
                sum += weighted[k] * jacobian[j][k];
            mass[i][j] = sum;
        }
    }
    // Cyclic Jacobi sweeps: the columns of `basis` become the eigenvectors.
    double basis[kMostRows][kMostRows] = {};
    for (int i = 0; i < count; ++i)
        basis[i][i] = 1.0;
    for (int sweep = 0; sweep < 12; ++sweep)
    {
        double offDiagonal = 0.0, diagonal = 0.0;
        for (int i = 0; i < count; ++i)
        {
            diagonal += mass[i][i] * mass[i][i];
            for (int j = i + 1; j < count; ++j)
                offDiagonal += mass[i][j] * mass[i][j];
        }
        // A body's non-finite state leaves its rows as Bullet wrote them.
        if (!std::isfinite(offDiagonal + diagonal))
            return;
        if (offDiagonal <= 1e-14 * diagonal)
            break;
        for (int p = 0; p < count; ++p)
            for (int q = p + 1; q < count; ++q)
            {
                if (std::fabs(mass[p][q]) <= 1e-300)
                    continue;
                const double theta = (mass[q][q] - mass[p][p]) / (2.0 * mass[p][q]);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < count; ++k)
                {
                    const double kp = mass[k][p], kq = mass[k][q];
                    mass[k][p] = c * kp - s * kq;
                    mass[k][q] = s * kp + c * kq;
                }
                for (int k = 0; k < count; ++k)
                {
                    const double pk = mass[p][k], qk = mass[q][k];
                    mass[p][k] = c * pk - s * qk;
                    mass[q][k] = s * pk + c * qk;
                }
                for (int k = 0; k < count; ++k)
                {
                    const double kp = basis[k][p], kq = basis[k][q];
                    basis[k][p] = c * kp - s * kq;
                    basis[k][q] = s * kp + c * kq;
                }
            }
    }
    // Row i of the new block is the sum over j of basis[j][i] times old row j.
    for (int i = 0; i < count; ++i)
    {
        const int at = held[i] * skip;
        double row[12] = {};
        double rowError = 0.0;
        for (int j = 0; j < count; ++j)
        {
            for (int k = 0; k < 12; ++k)
                row[k] += basis[j][i] * jacobian[j][k];
            rowError += basis[j][i] * error[j];
        }
        for (int k = 0; k < 3; ++k)
        {
            info.m_J1linearAxis[at + k] = btScalar(row[k]);
            info.m_J1angularAxis[at + k] = btScalar(row[3 + k]);
            if (info.m_J2linearAxis != nullptr)
                info.m_J2linearAxis[at + k] = btScalar(row[6 + k]);
            if (info.m_J2angularAxis != nullptr)
                info.m_J2angularAxis[at + k] = btScalar(row[9 + k]);
        }
        info.m_constraintError[at] = btScalar(rowError);
    }
}
} // namespace kit_joint_rows

/// A Bullet joint constraint (`Base`) whose held rows are solved as one block.
template <class Base>
class KitJointRowBlock final : public Base
{
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    using Base::Base;

    void getInfo1(btTypedConstraint::btConstraintInfo1* info) override
    {
        Base::getInfo1(info);
        m_RowCount = info->m_numConstraintRows;
    }

    void getInfo2(btTypedConstraint::btConstraintInfo2* info) override
    {
        Base::getInfo2(info);
        kit_joint_rows::DecoupleHeldRows(*info, m_RowCount, this->getRigidBodyA(), this->getRigidBodyB());
    }

private:
    int m_RowCount = 0;
};
